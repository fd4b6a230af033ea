#!/usr/bin/env bash
# The example that settles at several risk aversions, one run after the other on
# the same cores: the CPU time of one equilibrium iteration (a run of two
# iterations less a run of one, so the transfers, the children and the moments,
# which every run makes once, drop out) and of the full run (at most the
# default's 9 iterations), each the least of REPEAT tries, against the default's.
#
#   bench/risk_aversion_runs.sh MODEL [THREADS] [REPEAT] [RISK_AVERSION...]
set -euo pipefail
model="${1:?usage: bench/risk_aversion_runs.sh MODEL [THREADS] [REPEAT] [RISK_AVERSION...]}"
threads="${2:-$(nproc)}"
repeat="${3:-3}"
shift $(($# >= 3 ? 3 : $#))
values=("$@")
[ ${#values[@]} -gt 0 ] || values=(1.5 0.5 0.7 1 2 2.2 3 4 5)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# cpu_seconds SIGMA ITERATIONS: the least CPU time (user + system) of REPEAT runs;
# the iterations made and how the last run ended go to $out/ran.
cpu_seconds() {
    local best="" try seconds
    for ((try = 0; try < repeat; try++)); do
        rm -rf "$out/run" && mkdir -p "$out/run"
        (cd "$out/run" && /usr/bin/time -f '%U %S' -o time.txt "$model" --subsidies 0.7 \
            --owner-capital own-minus-business --damping 0.5 --max-iterations "$2" --threads "$threads" \
            --set "preferences.risk_aversion=$1" --results results --report report.txt >/dev/null 2>&1 || true)
        seconds=$(tail -n 1 "$out/run/time.txt" | awk '{ printf "%.2f", $1 + $2 }')
        best=$(awk -v a="$seconds" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "iterations") c = i; if ($i == "ended") e = i } }
             NR == 2 { print $c " iterations, " $e }' "$out/run/results/moments.csv" >"$out/ran"
    echo "$best"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $threads threads on $(nproc) cores; least of $repeat runs"
printf '%-6s %12s %10s %12s %10s  %s\n' sigma iteration_s relative full_run_s relative "full run"
for sigma in "${values[@]}"; do
    one=$(cpu_seconds "$sigma" 1)
    two=$(cpu_seconds "$sigma" 2)
    full=$(cpu_seconds "$sigma" 9)
    iteration=$(awk -v a="$two" -v b="$one" 'BEGIN { printf "%.2f", a - b }')
    if [ -z "${default_iteration:-}" ]; then default_iteration=$iteration default_full=$full; fi
    printf '%-6s %12s %10s %12s %10s  %s\n' "$sigma" "$iteration" \
        "$(awk -v a="$iteration" -v b="$default_iteration" 'BEGIN { printf "%.2f", a / b }')" "$full" \
        "$(awk -v a="$full" -v b="$default_full" 'BEGIN { printf "%.2f", a / b }')" "$(cat "$out/ran")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
