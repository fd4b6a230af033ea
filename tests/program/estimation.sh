#!/bin/sh
# household_estimate as a program: a bad estimation is refused with one line and
# status 64 before any evaluation, and so is a second writer of a log; an estimation
# killed at a planted evaluation and continued with --resume ends with the files of an
# uninterrupted run, byte for byte, on another number of threads; --resume refuses
# another estimation;
# the model reads the estimate's parameter file. Each evaluation settles in one
# solve pass (the tolerances opened wide) with 600 people.
estimate="$1"
model="$2"
. "$(dirname "$0")/held_output.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# A CSV file without its column "seconds" (the wall times, which differ from run to run).
without_seconds() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "seconds") drop = i }
             { line = ""; for (i = 1; i <= NF; i++) if (i != drop) line = line (line == "" ? "" : ",") $i; print line }' "$1"
}

printf '[simulation]\npopulation = 600\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\ntax_tolerance = 1e12\n' >base.toml
cat >estimation.toml <<'END'
[model]
parameters = "base.toml"
[[free]]
name = "preferences.discount_factor"
start = 0.8
lower = 0.7
upper = 0.9
[targets]
file = "targets.csv"
observations = 600
[optimizer]
max_evaluations = 3
END
printf 'moment,value,standard_error\nshare_no_college,0.55,0.02\nshare_college,0.40,0.02\nshare_worker,0.8,0.02\n' >targets.csv

# A bad estimation: one line, status 64, no output folder made.
sed 's/preferences.discount_factor/preferences.patience/' estimation.toml >bad.toml
"$estimate" bad.toml --out bad_out >stdout.txt 2>stderr.txt
status=$?
[ "$status" -eq 64 ] || fail "bad estimation: status $status"
[ "$(cat stderr.txt)" = "household_estimate: bad.toml:4: free.name: unknown parameter preferences.patience" ] ||
    fail "bad estimation: standard error is '$(cat stderr.txt)'"
[ -e bad_out ] && fail "bad estimation: made its output folder"

# While it runs, held after its first evaluation's line (each line is about 90 bytes), a
# second process on its log is refused: one writer.
hold_output progress 120 || fail "cannot hold the estimation at a write"
"$estimate" estimation.toml --out whole --threads 2 >/dev/null 2>progress 9<&- &
whole_pid=$!
wait_for 300 output_reached progress 1 || fail "the estimation wrote no progress line"
"$estimate" estimation.toml --out whole --resume >/dev/null 2>second.txt
status=$?
[ "$status" -eq 64 ] && [ "$(cat second.txt)" = "household_estimate: whole/estimation.sqlite: another estimation is writing this log" ] ||
    fail "a second writer of the log: status $status, '$(cat second.txt)'"
release_output progress whole.txt
wait "$whole_pid"
status=$?
wait "$drainer"
[ "$status" -eq 0 ] || fail "uninterrupted: status $status: $(tail -3 whole.txt)"
[ "$(grep -c '^evaluation ' whole.txt)" -eq 8 ] || fail "uninterrupted: not 8 evaluations: $(cat whole.txt)"

HOUSEHOLD_ESTIMATE_STOP_AFTER=3 "$estimate" estimation.toml --out stopped --threads 3 >/dev/null 2>stopped.txt
status=$?
[ "$status" -eq 137 ] || fail "planted stop: status $status, expected 137 (SIGKILL)"
[ -e stopped/estimates.csv ] && fail "planted stop: wrote estimates.csv"
"$estimate" estimation.toml --out stopped --resume --threads 3 >/dev/null 2>resumed.txt
status=$?
[ "$status" -eq 0 ] || fail "resumed: status $status: $(tail -3 resumed.txt)"
[ "$(grep -c 'from the log$' resumed.txt)" -eq 3 ] || fail "resumed: not 3 evaluations from the log: $(cat resumed.txt)"
for file in estimates.csv fit.csv best_parameters.toml summary.csv; do
    cmp -s "whole/$file" "stopped/$file" || fail "resumed: $file differs from the uninterrupted run's"
done
for run in whole stopped; do without_seconds "$run/evaluations.csv" >"$run.evaluations"; done
cmp -s whole.evaluations stopped.evaluations || fail "resumed: evaluations.csv differs beyond its times"

# A new estimation over the log, and --resume of changed targets, are refused before any evaluation.
"$estimate" estimation.toml --out stopped >/dev/null 2>again.txt
[ $? -eq 64 ] || fail "a new estimation over a log: not status 64"
printf 'moment,value,standard_error\nshare_no_college,0.56,0.02\nshare_college,0.40,0.02\nshare_worker,0.8,0.02\n' >targets.csv
"$estimate" estimation.toml --out stopped --resume >/dev/null 2>other.txt
[ $? -eq 64 ] || fail "--resume of another estimation: not status 64"
grep -q 'the log is of another estimation' other.txt || fail "--resume of another estimation: $(cat other.txt)"
grep -q '^evaluation ' again.txt other.txt && fail "a refused estimation evaluated"

"$model" --parameters whole/best_parameters.toml --write-parameters read_back.toml || fail "the model refuses best_parameters.toml"
exit $failed
