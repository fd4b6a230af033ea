#!/usr/bin/env bash
# A clean build of a source tree and its quick tests, timed: configure, build every
# target the test command builds (scripts/run_tests.sh), then the unit and
# solved-model tests (CTest labels unit and solved), each step on as many jobs as
# this process may use cores (nproc: under taskset -c 0,1 that is 2). Prints one
# line with the load average before the build, then the wall and CPU seconds of each step.
#
#   bench/build_times.sh [SOURCE_DIR [BUILD_DIR [GENERATOR]]]
#
# SOURCE_DIR defaults to this tree, BUILD_DIR to SOURCE_DIR/build-times (removed
# first, when it is a build folder), GENERATOR to the one the build scripts choose (Ninja where it is installed).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/common.sh"
src="$(cd "${1:-$repo}" && pwd)"
build="${2:-$src/build-times}"
generator="${3:-$(build_generator)}"
jobs=$(nproc)
# Only a build folder is removed: one that CMake configured, or an empty one.
if [ -e "$build" ] && [ ! -f "$build/CMakeCache.txt" ] && [ -n "$(ls -A "$build" 2>/dev/null)" ]; then
    echo "bench/build_times.sh: $build is not a build folder; not removing it" >&2
    exit 64
fi
rm -rf "$build"
load=$(cut -d' ' -f1-3 /proc/loadavg)
# timed COMMAND...: "WALL CPU" seconds of the command and its children (user and
# system time, which a loaded machine changes less than the wall time); output dropped
timed() {
    local log
    log=$(mktemp)
    /usr/bin/time -f '%e %U %S' -o "$log" "$@" >/dev/null
    awk '{ printf "%.1f s (%.0f s CPU)", $1, $2 + $3 }' "$log"
    rm -f "$log"
}
configure=$(timed cmake -S "$src" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Release)
compile=$(timed cmake --build "$build" -j"$jobs")
tests=$(cd "$build" && timed ctest -j"$jobs" -L 'unit|solved')
echo "$generator, $jobs cores, load $load: configure $configure, build $compile, quick tests $tests"
