#!/usr/bin/env bash
# The example that settles at several risk aversions, every output kept: one
# folder per risk aversion under OUT_DIR with the standard output and error,
# the report, the results files and the exit status, so that two programs (or
# two thread counts) can be compared with diff -r.
#
#   bench/risk_aversion_outputs.sh MODEL OUT_DIR [THREADS] [RISK_AVERSION...]
set -euo pipefail
model="$(realpath "${1:?usage: bench/risk_aversion_outputs.sh MODEL OUT_DIR [THREADS] [RISK_AVERSION...]}")"
out="${2:?usage: bench/risk_aversion_outputs.sh MODEL OUT_DIR [THREADS] [RISK_AVERSION...]}"
threads="${3:-$(nproc)}"
shift $(($# >= 3 ? 3 : $#))
values=("$@")
[ ${#values[@]} -gt 0 ] || values=(0.5 0.7 1 1.5 2 2.2 3 4 5)
mkdir -p "$out"
for sigma in "${values[@]}"; do
    run="$out/sigma-$sigma"
    rm -rf "$run" && mkdir -p "$run"
    status=0
    (cd "$run" && "$model" --subsidies 0.7 --owner-capital own-minus-business --damping 0.5 --threads "$threads" \
        --set "preferences.risk_aversion=$sigma" --results results --report report.txt >stdout.txt 2>stderr.txt) ||
        status=$?
    echo "$status" >"$run/status.txt"
done
