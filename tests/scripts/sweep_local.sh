#!/usr/bin/env bash
# A two-value sweep on this machine against the direct runs; then --resume with a
# third value whose task cannot write anything: only that task runs, and it is
# listed with a marker instead of being dropped.
# Usage: sweep_local.sh SWEEP MODEL REFERENCE
set -u
source "$(dirname "$0")/sweep_checks.sh"
sweep="$1"
model="$2"
reference="$3"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
out="$work/$(awkward_name)"
values=$(IFS=,; echo "${SWEEP_VALUES[*]}")

bash "$sweep" --values "$values" --out "$out" --cores 2 --model "$model" "${SWEEP_MODEL_OPTIONS[@]}" >sweep.log 2>&1
status=$?
[ "$status" -eq 2 ] || fail "the sweep exited with $status, expected 2 (runs at the iteration cap): $(cat sweep.log)"
check_gathered "$out" "$reference"
[ ! -e injected ] || fail "the folder name ran as shell code"
cp "$out/sweep_moments.csv" first_table.csv

# Gathered again from files of the layout before the method columns, the tables are the same.
first="$out/${SWEEP_VALUES[0]}"
cp "$out/sweep_ge_path.csv" first_path.csv
cut -d, -f1-42 "$first/moments.csv" >earlier.csv && mv earlier.csv "$first/moments.csv"
cut -d, -f1-18 "$first/ge_path.csv" >earlier.csv && mv earlier.csv "$first/ge_path.csv"
bash "$sweep" --gather "$out" >gather.log 2>&1
status=$?
[ "$status" -eq 2 ] || fail "gathering files of the earlier layout exited with $status: $(cat gather.log)"
cmp -s "$out/sweep_moments.csv" first_table.csv && cmp -s "$out/sweep_ge_path.csv" first_path.csv ||
    fail "files of the earlier layout gather into other tables:
$(diff first_table.csv "$out/sweep_moments.csv" | cut -c1-200)"

# The third value's results folder cannot be made: its task ends at once with nothing written.
third=0.5
touch "$out/$third"
ls -l --time-style=+%s.%N "$out"/*/moments.csv >before.txt
bash "$sweep" --resume --values "$values,$third" --out "$out" --cores 2 --model "$model" \
    "${SWEEP_MODEL_OPTIONS[@]}" >resume.log 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the resumed sweep exited with $status, expected 1 (a value without results): $(cat resume.log)"
grep -q "Sweep of 3 values .*: 1 to run" resume.log || fail "the resumed sweep did not run just the missing value: $(cat resume.log)"
ls -l --time-style=+%s.%N "$out"/*/moments.csv | cmp -s - before.txt || fail "--resume ran values that had results"
[ "$(tail -n 1 "$out/sweep_moments.csv" | cut -d, -f1,4,9)" = "not-finished,$third,no-results" ] ||
    fail "the value without results is listed as: $(tail -n 1 "$out/sweep_moments.csv")"
[ "$(wc -l <"$out/sweep_moments.csv")" -eq 4 ] || fail "expected a header and 3 rows in $out/sweep_moments.csv"
head -n 3 "$out/sweep_moments.csv" | cmp -s - first_table.csv || fail "the resumed sweep changed the first two rows"
echo "local sweep: 2 runs equal to the direct runs, figures written, resume ran only the missing value"
