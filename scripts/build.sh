#!/usr/bin/env bash
# Builds every program of the model in build/: household_model, household_estimate,
# household_experiment, the arrays' module they load for --arrays, and the Python module
# household. What is missing
# of Debian's packages is installed first when run as root (otherwise the apt-get line to
# run is printed). The build's own messages go to standard error; standard output gets
# the two lines that put the programs on the PATH and the module on Python's path.
#
#   scripts/build.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ $# -gt 0 ]; then
    echo "usage: scripts/build.sh (it takes no arguments; the programs are built in build/)" >&2
    exit 64
fi
{
    ensure_packages "${BUILD_PACKAGES[@]}"
    build_dir="$repo_root/build"
    configure_build "$repo_root" "$build_dir" -DHOUSEHOLD_TESTS=OFF
    cmake --build "$build_dir" -j"$(nproc)" --target "${PROGRAM_TARGETS[@]}"
} >&2
printf 'export PATH=%q:"$PATH"\nexport PYTHONPATH=%q\n' "$build_dir" "$build_dir/python"
