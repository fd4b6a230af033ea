#!/usr/bin/env bash
# Builds the model and runs it in the current directory with the given
# arguments (see household_model --help). The build's own messages go to
# standard error, so standard output holds only the program's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
{
    ensure_packages "${BUILD_PACKAGES[@]}"
    build_dir="$repo_root/build"
    build_targets "$build_dir" household_model -DHOUSEHOLD_TESTS=OFF
} >&2
exec "$build_dir/household_model" "$@"
