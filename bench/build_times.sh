#!/usr/bin/env bash
# A clean build of a source tree and its quick tests, timed: configure, build every
# target the test command builds (scripts/run_tests.sh), then the unit and
# solved-model tests (CTest labels unit and solved), each step on as many jobs as
# this process may use cores (nproc: under taskset -c 0,1 that is 2). Prints one
# line with the load average before the build, then the seconds of each step.
#
#   bench/build_times.sh [SOURCE_DIR [BUILD_DIR [GENERATOR]]]
#
# SOURCE_DIR defaults to this tree, BUILD_DIR to SOURCE_DIR/build-times (removed
# first), GENERATOR to the one the build scripts choose (Ninja where it is installed).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/common.sh"
src="$(cd "${1:-$repo}" && pwd)"
build="${2:-$src/build-times}"
generator="${3:-$(build_generator)}"
jobs=$(nproc)
rm -rf "$build"
load=$(cut -d' ' -f1-3 /proc/loadavg)
# seconds COMMAND...: how long the command ran, its output dropped
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    awk -v from="$start" -v to="$EPOCHREALTIME" 'BEGIN { print to - from }'
}
configure=$(seconds cmake -S "$src" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Release)
compile=$(seconds cmake --build "$build" -j"$jobs")
tests=$(cd "$build" && seconds ctest -j"$jobs" -L 'unit|solved')
printf '%s, %d cores, load %s: configure %.1f s, build %.1f s, quick tests %.1f s\n' \
    "$generator" "$jobs" "$load" "$configure" "$compile" "$tests"
