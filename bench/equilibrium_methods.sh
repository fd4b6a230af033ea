#!/usr/bin/env bash
# How the equilibrium methods settle: every method, started from the model's own
# prices and from the neighbouring value's equilibrium (--start-prices previous,
# the values run in order in one process), over the 21 subsidies 0, 0.05, ..., 1
# and over the four default subsidies, with --owner-capital own-minus-business and
# --max-iterations 100. The processes run one after the other, each with THREADS
# threads; then the table of values settled, iterations and wall time is printed
# in Markdown (the table of docs/equilibrium.md).
#
#   bench/equilibrium_methods.sh MODEL OUT_DIR [THREADS]
#
# MODEL is a built household_model; OUT_DIR gets one results folder per method,
# start and list, with the wall time of its process in OUT_DIR/.../seconds and the
# machine's load average when it started in OUT_DIR/.../load_before.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
model="${1:?usage: bench/equilibrium_methods.sh MODEL OUT_DIR [THREADS]}"
out="${2:?usage: bench/equilibrium_methods.sh MODEL OUT_DIR [THREADS]}"
threads="${3:-8}"
[ ! -e "$out" ] || { echo "equilibrium_methods.sh: $out exists; give a new folder" >&2; exit 64; }
mkdir -p "$out"

sweep21=0,0.05,0.1,0.15,0.2,0.25,0.3,0.35,0.4,0.45,0.5,0.55,0.6,0.65,0.7,0.75,0.8,0.85,0.9,0.95,1
# name and options of each method, in the table's order
methods=(
    "damped-0.5|--damping 0.5"
    "auto|--damping auto"
    "anderson-0.5|--equilibrium anderson --damping 0.5"
    "anderson-auto|--equilibrium anderson --damping auto"
)
for method in "${methods[@]}"; do
    name="${method%%|*}"
    read -r -a options <<<"${method#*|}"
    for start in model previous; do
        start_options=()
        [ "$start" = previous ] && start_options=(--start-prices previous)
        for list in sweep21 default4; do
            run="$out/$name/$start/$list"
            mkdir -p "$run"
            subsidies=()
            [ "$list" = sweep21 ] && subsidies=(--subsidies "$sweep21")
            cut -d' ' -f1 /proc/loadavg >"$run/load_before" # other work on the machine
            begin=$(date +%s.%N)
            set +e
            "$model" "${subsidies[@]}" --owner-capital own-minus-business --max-iterations 100 \
                "${options[@]}" "${start_options[@]}" --threads "$threads" \
                --results "$run/results" --report "$run/debug_out.txt" >"$run/stdout.txt" 2>"$run/stderr.txt"
            echo $? >"$run/status"
            set -e
            end=$(date +%s.%N)
            awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.1f\n", e - b }' >"$run/seconds"
            echo "$name, start $start, $list: status $(cat "$run/status"), $(cat "$run/seconds") s" >&2
        done
    done
done
/usr/bin/python3 "$repo/bench/equilibrium_table.py" "$out" "$threads"
