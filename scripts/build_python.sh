#!/usr/bin/env bash
# Builds the Python module household in build/ (with the model's program, which
# its tests compare it with) and says how Debian's python3 finds it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
{
    ensure_packages "${BUILD_PACKAGES[@]}"
    build_dir="$repo_root/build"
    build_targets "$build_dir" household_python -DHOUSEHOLD_TESTS=OFF
} >&2
echo "export PYTHONPATH=$build_dir/python"
