#!/usr/bin/env bash
# Builds and runs the tests in build-tests/: the unit tests, the solved-model tests, the
# program tests with the pinned outputs, the plotting tool's tests, the Python module's and its
# tutorial's, and the sweep tool's (on
# a real single-node Slurm cluster, which needs root); the benchmarks are built, not run.
#
#   scripts/run_tests.sh [--quick] [--sanitize]
#
#   --quick     only the unit and solved-model tests (CTest labels unit and solved):
#               no Slurm, no root
#   --sanitize  then a second build under AddressSanitizer and UndefinedBehaviorSanitizer
#               runs the unit and solved-model tests again
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
quick=0
sanitize=0
usage="usage: scripts/run_tests.sh [--quick] [--sanitize]"
for arg in "$@"; do
    case "$arg" in
    --quick) quick=1 ;;
    --sanitize) sanitize=1 ;;
    --help)
        printf '%s\n\n%s\n%s\n%s\n' "$usage" "  --quick     only the unit and solved-model tests (labels unit and solved): no Slurm, no root" \
            "  --sanitize  then the unit and solved-model tests again, built with the sanitizers" \
            "  --help      print this and exit"
        exit 0 ;;
    *) echo "$usage" >&2; exit 64 ;;
    esac
done
if [ $quick -eq 1 ]; then
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    labels=(-L 'unit|solved')
else
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PLOT_PACKAGES[@]}" "${PYTHON_TEST_PACKAGES[@]}" "${DOCS_PACKAGES[@]}" slurm-wlm munge locales
    labels=()
fi
build_dir="$repo_root/build-tests"
build_targets "$build_dir" all
(cd "$build_dir" && ctest --output-on-failure -j"$(nproc)" "${labels[@]}")
if [ $sanitize -eq 1 ]; then
    sanitize_dir="$repo_root/build-sanitize"
    # The Python module is left out: python3 cannot load a sanitized library.
    build_targets "$sanitize_dir" all -DHOUSEHOLD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOUSEHOLD_PYTHON=OFF
    (cd "$sanitize_dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j"$(nproc)" -L 'unit|solved')
fi
