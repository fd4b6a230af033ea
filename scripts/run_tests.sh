#!/usr/bin/env bash
# Builds and runs the unit tests, the program tests, the plotting tool's tests and the sweep
# tool's (on a real single-node Slurm cluster); with --sanitize, a second build under
# AddressSanitizer and UndefinedBehaviorSanitizer runs the unit tests again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev "${PLOT_PACKAGES[@]}" slurm-wlm munge
build_dir="$repo_root/build-tests"
build_targets "$build_dir" all
(cd "$build_dir" && ctest --output-on-failure -j"$(nproc)")
if [ "${1:-}" = "--sanitize" ]; then
    sanitize_dir="$repo_root/build-sanitize"
    build_targets "$sanitize_dir" all -DHOUSEHOLD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    (cd "$sanitize_dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j"$(nproc)" -L 'unit|solved')
fi
