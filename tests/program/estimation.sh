#!/bin/sh
# household_estimate as a program: a bad estimation is refused with one line and
# status 64 before any evaluation, and so is a second writer of a log; an estimation
# killed at a planted evaluation and continued with --resume ends with the files of an
# uninterrupted run, byte for byte, on another number of threads; --resume refuses
# another estimation; the files written agree with each other where they show the same
# numbers (the estimate's evaluation, the Jacobian from its points, the profiles), and
# a flagged check gives status 2 with its line; the model reads the estimate's
# parameter file. Each evaluation settles in one solve pass (the tolerances opened
# wide) with 600 people.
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
[polish]
initial_step = 0.02
resolution = 0.01
[profiles]
points = 4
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
whole_status=$?
wait "$drainer"
# The steps' standard errors of 600 people disagree: flagged, status 2, with the line.
[ "$whole_status" -eq 2 ] || fail "uninterrupted: status $whole_status: $(tail -3 whole.txt)"
grep -q '^  the standard errors of preferences.discount_factor differ by .* between the steps 0.01 and 0.02 (bound 10 %)$' whole.txt ||
    fail "uninterrupted: no line for the steps' disagreement: $(tail -8 whole.txt)"
evaluations=$(grep -c '^evaluation ' whole.txt)
[ "$evaluations" -gt 10 ] || fail "uninterrupted: only $evaluations evaluations: $(cat whole.txt)"

# The files read back: each number that two of them show is the same.
/usr/bin/python3 - whole <<'PYTHON' || fail "the outputs do not agree with each other"
import csv, sys
folder = sys.argv[1]
def rows(name):
    with open(f"{folder}/{name}", newline="") as f:
        return list(csv.DictReader(f))
summary = {r["name"]: r["value"] for r in rows("summary.csv")}
evaluations = rows("evaluations.csv")
estimates, fit, jacobian, profiles = rows("estimates.csv"), rows("fit.csv"), rows("jacobian.csv"), rows("profiles.csv")
parameter = estimates[0]["name"]
problems = []
def same(a, b, what):
    if float(a) != float(b):
        problems.append(f"{what}: {a} against {b}")
estimate = [e for e in evaluations if e["phase"] == summary["estimate_phase"] and e["sequence"] == summary["estimate_sequence"]]
if len(estimate) != 1:
    problems.append(f"the estimate's evaluation: {len(estimate)} rows")
else:
    e = estimate[0]
    same(e["objective"], summary["objective"], "objective")
    same(e[parameter], estimates[0]["estimate"], "estimate")
    for row in fit:
        same(e[row["moment"]], row["model"], "model " + row["moment"])
        same(float(row["model"]) - float(row["target"]), row["residual"], "residual " + row["moment"])
    points = [p for p in profiles if float(p["relative_offset"]) == 0]
    same(points[0]["objective"], e["objective"], "the profile at the estimate")
# Each derivative from its two Jacobian points, as the program forms it.
points = [e for e in evaluations if e["phase"] == "jacobian"]
for step, (plus, minus) in enumerate([(points[0], points[1]), (points[2], points[3])], start=1):
    for row in jacobian:
        m = row["moment"]
        derivative = (float(plus[m]) - float(minus[m])) / (float(plus[parameter]) - float(minus[parameter]))
        same(derivative, row[f"derivative_step_{step}"], f"derivative of {m} at step {step}")
# The standard errors at each step from that step's G (one parameter: a column): W and Sigma the stated ones
# (diagonal weighting, the default covariance), S = 600 / 600, V = (1 + 1/S) G'W Sigma W G / (G'WG)^2, and V in
# covariance.csv.
covariance = rows("covariance.csv")
w = [float(r["weight"]) for r in fit]
variance = [float(r["standard_error"]) ** 2 for r in fit]
for step in (1, 2):
    g = [float(r[f"derivative_step_{step}"]) for r in jacobian]
    bread = sum(gk * wk * gk for gk, wk in zip(g, w))
    v = 2 * sum(gk * wk * sk * wk * gk for gk, wk, sk in zip(g, w, variance)) / bread ** 2
    for value, expected, what in ((estimates[0][f"standard_error_step_{step}"], v ** 0.5, "standard error"),
                                  (covariance[0][f"covariance_step_{step}"], v, "variance")):
        if abs(float(value) - expected) > 1e-9 * expected:
            problems.append(f"the {what} at step {step}: {value} against {expected}")
for p in profiles:
    match = [e for e in evaluations if e["phase"] == p["phase"] and e["sequence"] == p["sequence"]]
    if len(match) != 1 or float(match[0][parameter]) != float(p["value"]) or float(match[0]["objective"]) != float(p["objective"]):
        problems.append(f"profile point {p}")
if int(summary["evaluations"]) != len(evaluations):
    problems.append("evaluations: " + summary["evaluations"])
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PYTHON

HOUSEHOLD_ESTIMATE_STOP_AFTER=3 "$estimate" estimation.toml --out stopped --threads 3 >/dev/null 2>stopped.txt
status=$?
[ "$status" -eq 137 ] || fail "planted stop: status $status, expected 137 (SIGKILL)"
[ -e stopped/estimates.csv ] && fail "planted stop: wrote estimates.csv"
"$estimate" estimation.toml --out stopped --resume --threads 3 >/dev/null 2>resumed.txt
status=$?
[ "$status" -eq "$whole_status" ] || fail "resumed: status $status: $(tail -3 resumed.txt)"
[ "$(grep -c 'from the log$' resumed.txt)" -eq 3 ] || fail "resumed: not 3 evaluations from the log: $(cat resumed.txt)"
[ "$(grep -c '^evaluation ' resumed.txt)" -eq "$evaluations" ] || fail "resumed: not $evaluations evaluations"
for file in estimates.csv fit.csv best_parameters.toml summary.csv diagnostics.csv jacobian.csv covariance.csv profiles.csv; do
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
