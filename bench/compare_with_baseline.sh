#!/usr/bin/env bash
# Side-by-side benchmark of this tree against an earlier revision of the model,
# on the same machine in one run: the solver-stage benchmarks and a full
# program run of each, on all cores and on two (taskset), with wall and CPU time
# and peak memory from /usr/bin/time -v and the instructions executed in user
# space from perf stat (when perf is installed and the machine has counters:
# unlike the times, they hardly depend on the load of a shared machine); the
# full runs' outputs must be identical, and so must the outputs of the example
# that settles at the risk aversions 0.5 ... 5 (bench/risk_aversion_outputs.sh).
# With --callgrind, where perf cannot count, callgrind counts the instructions
# of the full run and of the example that settles, on one thread (each count
# takes as long as some hundred runs; both trees are counted side by side).
#
#   bench/compare_with_baseline.sh [--callgrind] BASE_REV [OUT_DIR]
#
# BASE_REV is built from this repository's history (git worktree) next to the
# current tree; nothing outside the repository is fetched.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/common.sh"
callgrind=0
if [ "${1:-}" = --callgrind ]; then
    callgrind=1
    shift
fi
base_rev="${1:?usage: bench/compare_with_baseline.sh [--callgrind] BASE_REV [OUT_DIR]}"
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
    configure_build "$src" "$out/build-$tree" -DHOUSEHOLD_TESTS=OFF -DHOUSEHOLD_BENCH=ON
    cmake --build "$out/build-$tree" -j"$all_cores" >/dev/null
done

# peak_and_wall LOG: "wall_seconds cpu_seconds peak_kib" from a /usr/bin/time -v log
peak_and_wall() {
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; w = s }
                /User time/ { u = $2 } /System time/ { y = $2 }
                /Maximum resident set size/ { m = $2 } END { printf "%.1f %.1f %d\n", w, u + y, m }' "$1"
}

# counted: the perf stat prefix that counts user-space instructions into perf.txt, or nothing
# (perf runs on a machine without counters too, and reports them as not supported)
counted=()
if command -v perf >/dev/null && perf stat -e instructions:u -x, -o "$out/perf-check.txt" true 2>/dev/null &&
    awk -F, '/instructions/ { exit !($1 ~ /^[0-9]+$/) }' "$out/perf-check.txt"; then
    counted=(perf stat -e instructions:u -x, -o perf.txt)
fi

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

echo "== full program (four runs): wall and CPU time, peak resident memory, user-space instructions =="
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-8s %10s %10s %12s %18s\n' tree threads wall_s cpu_s peak_KiB instructions
for cores in all two; do
    for tree in base current; do
        use_cores "$cores"
        run="$out/run-$tree-$threads"
        rm -rf "$run" && mkdir -p "$run"
        (cd "$run" && OMP_NUM_THREADS=$threads "${counted[@]}" /usr/bin/time -v -o time.log $pin \
            "$out/build-$tree/household_model" >stdout.txt 2>stderr.txt || echo $? >status.txt)
        read -r wall cpu peak < <(peak_and_wall "$run/time.log")
        instructions=n/a
        [ -f "$run/perf.txt" ] && instructions=$(awk -F, '/instructions/ { print $1 }' "$run/perf.txt")
        printf '%-8s %-8s %10s %10s %12s %18s\n' "$tree" "$threads" "$wall" "$cpu" "$peak" "$instructions"
    done
done

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ $callgrind -eq 1 ]; then
    echo "== instructions counted by callgrind, one thread (the full run; the example that settles) =="
    settled=(--subsidies 0.7 --owner-capital own-minus-business --damping 0.5)
    for tree in base current; do
        for what in full settled; do
            run="$out/callgrind-$tree-$what"
            rm -rf "$run" && mkdir -p "$run"
            args=()
            [ "$what" = settled ] && args=("${settled[@]}")
            (cd "$run" && valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
                "$out/build-$tree/household_model" --threads 1 "${args[@]}" >stdout.txt 2>stderr.txt || true) &
        done
    done
    wait
    printf '%-8s %-8s %18s\n' tree run instructions
    for tree in base current; do
        for what in full settled; do
            printf '%-8s %-8s %18s\n' "$tree" "$what" \
                "$(awk '/Collected/ { print $NF }' "$out/callgrind-$tree-$what/stderr.txt")"
        done
    done
fi

echo "== the example that settles at the risk aversions 0.5 ... 5: every output =="
for tree in base current; do
    "$repo/bench/risk_aversion_outputs.sh" "$out/build-$tree/household_model" "$out/risk-aversions-$tree" "$all_cores"
done
"$repo/bench/risk_aversion_outputs.sh" "$out/build-current/household_model" "$out/risk-aversions-current-3" 3
status=0
for other in base current-3; do
    if ! diff -r "$out/risk-aversions-current" "$out/risk-aversions-$other" >/dev/null; then
        echo "DIFFERENT: the outputs at the risk aversions, current against $other"
        status=1
    fi
done
[ $status -eq 0 ] && echo "outputs identical at every risk aversion (against the base and at 3 threads)"
full_status=0
for threads in "$all_cores" 2; do
    for file in stdout.txt stderr.txt debug_out.txt status.txt; do
        if ! cmp -s "$out/run-base-$threads/$file" "$out/run-current-$threads/$file"; then
            echo "DIFFERENT: $file with $threads threads"
            full_status=1
        fi
    done
done
[ $full_status -eq 0 ] && echo "outputs identical (stdout, stderr, report, status) at $all_cores and 2 threads"
exit $((status | full_status))
