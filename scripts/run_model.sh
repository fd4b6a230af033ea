#!/usr/bin/env bash
# Builds the model and runs it in the current directory, which receives ./debug_out.txt.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build_dir="$repo_root/build"
build_targets "$build_dir" household_model -DHOUSEHOLD_TESTS=OFF
exec "$build_dir/household_model"
