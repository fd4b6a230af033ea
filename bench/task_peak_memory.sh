#!/usr/bin/env bash
# The peak memory of one sweep task: the "Maximum resident set size (kbytes)" that
# /usr/bin/time -v reports for one model run of one subsidy, over 24 runs (the
# subsidies 0, 0.7 and 1, each with the options of the example that settles and with
# the default options, on 1, 2, 6 and 15 threads). Prints every run's peak and, last,
# the largest, which is TASK_PEAK_MEMORY_KIB in scripts/sweep.sh.
#
#   bench/task_peak_memory.sh PROGRAM [OUT_DIR]
set -euo pipefail
program="$(realpath "${1:?usage: bench/task_peak_memory.sh PROGRAM [OUT_DIR]}")"
out="${2:-$(mktemp -d)}"
mkdir -p "$out"
largest=0
printf '%-8s %-10s %-8s %12s\n' subsidy options threads peak_KiB
for threads in 1 2 6 15; do
    for subsidy in 0 0.7 1; do
        for options in settling default; do
            extra=()
            [ "$options" = settling ] && extra=(--owner-capital own-minus-business --damping 0.5)
            run="$out/$subsidy-$options-$threads"
            mkdir -p "$run"
            (cd "$run" && /usr/bin/time -v -o time.log "$program" --subsidies "$subsidy" --threads "$threads" \
                "${extra[@]}" >stdout.txt 2>stderr.txt) || true
            peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$run/time.log")
            printf '%-8s %-10s %-8s %12s\n' "$subsidy" "$options" "$threads" "$peak"
            [ "$peak" -gt "$largest" ] && largest=$peak
        done
    done
done
echo "largest $largest"
