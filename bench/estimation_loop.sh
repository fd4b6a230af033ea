#!/usr/bin/env bash
# Equilibrium solutions per hour in a loop like an estimation's: the example that
# settles (--subsidies 0.7 --owner-capital own-minus-business --damping 0.5) for
# SETS nearby parameter sets, one process each, one after the other, each started
# from the prices at which the one before it settled (--start-prices; the first
# from the parameters' start). The sets step the discount factor, the incorporated
# business's productivity and its entry cost in turn by small amounts, as a
# finite-difference gradient would.
#
#   bench/estimation_loop.sh MODEL [SETS] [THREADS]
set -euo pipefail
model="$(realpath "${1:?usage: bench/estimation_loop.sh MODEL [SETS] [THREADS]}")"
sets="${2:-24}"
threads="${3:-$(nproc)}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# parameter_set I: the --set options of set I
parameter_set() {
    local i=$1 step=$(($1 / 3 + 1))
    case $((i % 3)) in
    0) echo "--set preferences.discount_factor=$(awk -v s="$step" 'BEGIN { printf "%.6f", 0.815 + 0.0002 * s }')" ;;
    1) echo "--set business.productivity_incorp=$(awk -v s="$step" 'BEGIN { printf "%.5f", 4.1 + 0.002 * s }')" ;;
    2) echo "--set business.entry_cost_incorp=$(awk -v s="$step" 'BEGIN { printf "%.1f", 50000 - 50 * s }')" ;;
    esac
}

# column FILE NAME: the value of column NAME in the second line of a CSV file
column() {
    awk -F, -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i } NR == 2 { print $c }' "$1"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $threads threads on $(nproc) cores; $sets parameter sets"
start=()
settled=0 iterations=0
begin=$(date +%s.%N)
for ((i = 0; i < sets; i++)); do
    run="$out/run-$i"
    mkdir -p "$run"
    # shellcheck disable=SC2046
    (cd "$run" && "$model" --subsidies 0.7 --owner-capital own-minus-business --damping 0.5 --threads "$threads" \
        $(parameter_set "$i") "${start[@]}" --results results --report report.txt >/dev/null 2>&1 || true)
    moments="$run/results/moments.csv"
    made=$(column "$moments" iterations)
    ended=$(column "$moments" ended)
    iterations=$((iterations + made))
    if [ "$ended" = settled ]; then
        settled=$((settled + 1))
        start=(--start-prices "$(column "$moments" wage),$(column "$moments" interest_rate),$(column "$moments" tax_rate)")
    fi
    echo "set $i: $(parameter_set "$i"): $made iterations, $ended"
done
end=$(date +%s.%N)
awk -v b="$begin" -v e="$end" -v n="$sets" -v s="$settled" -v it="$iterations" 'BEGIN {
    w = e - b
    printf "%d sets in %.1f s (%.2f s each, %.2f iterations each), %d settled: %.0f equilibrium solutions per hour\n",
           n, w, w / n, it / n, s, s / w * 3600 }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
