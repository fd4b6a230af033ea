#!/usr/bin/env bash
# Side-by-side benchmark of this tree against an earlier revision of the model,
# on the same machine in one run: the solver-stage benchmarks and a full
# program run of each, on all cores and on two (taskset), with wall time and
# peak memory from /usr/bin/time -v; the full runs' outputs must be identical.
#
#   bench/compare_with_baseline.sh BASE_REV [OUT_DIR]
#
# BASE_REV is built from this repository's history (git worktree) next to the
# current tree; nothing outside the repository is fetched.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_rev="${1:?usage: bench/compare_with_baseline.sh BASE_REV [OUT_DIR]}"
out="${2:-$repo/build-compare}"
mkdir -p "$out"
all_cores=$(nproc)
two_cores="0,1"

base_src="$out/base-src"
if [ ! -d "$base_src" ]; then
    git -C "$repo" worktree add --detach "$base_src" "$base_rev" >/dev/null
fi
for tree in base current; do
    src="$repo"
    [ "$tree" = base ] && src="$base_src"
    cmake -S "$src" -B "$out/build-$tree" -DCMAKE_BUILD_TYPE=Release -DHOUSEHOLD_TESTS=OFF -DHOUSEHOLD_BENCH=ON >/dev/null
    cmake --build "$out/build-$tree" -j"$all_cores" >/dev/null
done

# peak_and_wall LOG: "wall_seconds peak_kib" from a /usr/bin/time -v log
peak_and_wall() {
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; w = s }
                /Maximum resident set size/ { m = $2 } END { printf "%.1f %d\n", w, m }' "$1"
}

# use_cores all|two: sets threads and pin (the taskset prefix) for a run on all cores or on two
use_cores() {
    if [ "$1" = two ]; then threads=2 pin="taskset -c $two_cores"; else threads=$all_cores pin=""; fi
}

echo "== solver stages (one pass at the starting prices; Google Benchmark wall time) =="
for cores in all two; do
    for tree in base current; do
        use_cores "$cores"
        echo "-- $tree, $threads threads"
        OMP_NUM_THREADS=$threads $pin "$out/build-$tree/model_bench" --benchmark_filter='stage' 2>/dev/null |
            awk '/_stage/ { print "   " $1, $2, $3 }'
    done
done

echo "== full program (four runs), wall time and peak resident memory =="
printf '%-8s %-8s %10s %12s\n' tree threads wall_s peak_KiB
for cores in all two; do
    for tree in base current; do
        use_cores "$cores"
        run="$out/run-$tree-$threads"
        rm -rf "$run" && mkdir -p "$run"
        (cd "$run" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o time.log $pin "$out/build-$tree/household_model" \
            >stdout.txt 2>stderr.txt || echo $? >status.txt)
        read -r wall peak < <(peak_and_wall "$run/time.log")
        printf '%-8s %-8s %10s %12s\n' "$tree" "$threads" "$wall" "$peak"
    done
done

status=0
for threads in "$all_cores" 2; do
    for file in stdout.txt stderr.txt debug_out.txt status.txt; do
        if ! cmp -s "$out/run-base-$threads/$file" "$out/run-current-$threads/$file"; then
            echo "DIFFERENT: $file with $threads threads"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "outputs identical (stdout, stderr, report, status) at $all_cores and 2 threads"
exit $status
