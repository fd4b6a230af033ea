#!/usr/bin/env bash
# The direct model runs that the sweep tests compare with: one process per value,
# with the sweep's options, into REFERENCE/VALUE.
# Usage: sweep_reference.sh MODEL REFERENCE
set -u
source "$(dirname "$0")/sweep_checks.sh"
model="$1"
reference="$2"
rm -rf "$reference"
mkdir -p "$reference" || fail "cannot create $reference"
sweep_parameters "$reference"
for value in "${SWEEP_VALUES[@]}"; do
    mkdir -p "$reference/$value" || fail "cannot create $reference/$value"
    "$model" "${SWEEP_MODEL_OPTIONS[@]}" --subsidies "$value" --results "$reference/$value" \
        --report "$reference/$value/debug_out.txt" --threads 2 >/dev/null 2>"$reference/$value.stderr"
    status=$?
    [ "$status" -eq 2 ] || fail "direct run of $value: status $status, expected 2 (iteration cap): $(cat "$reference/$value.stderr")"
    [ -f "$reference/$value/moments.csv" ] || fail "direct run of $value wrote no moments.csv"
done
echo "direct runs of ${SWEEP_VALUES[*]} in $reference"
