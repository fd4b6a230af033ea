#!/usr/bin/env bash
# A two-value sweep on this machine against the direct runs, gathered again with
# one value's files in the layout with the method columns. Then a third value:
# a sweep killed outright (SIGKILL) takes its model run with it; --resume redoes
# that value, waiting while another process holds the value's folder and leaving
# the folder's logs alone until then. Last, a fourth value whose folder cannot be
# made is listed with a marker instead of being dropped.
# Usage: sweep_local.sh SWEEP MODEL REFERENCE
set -u
source "$(dirname "$0")/sweep_checks.sh"
sweep="$1"
model="$2"
reference="$3"
work=$(mktemp -d) || exit 1
sweep_pid=""
trap '[ -z "$sweep_pid" ] || kill -KILL "$sweep_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
sweep_parameters "$work"
out="$work/$(awkward_name)"
values=$(IFS=,; echo "${SWEEP_VALUES[*]}")

sweep() { # with the model SWEEP_MODEL when it is set
    # exec: a sweep in the background is this process, whose id $! gives.
    exec bash "$sweep" --out "$out" --cores 2 --model "${SWEEP_MODEL:-$model}" "$@" "${SWEEP_MODEL_OPTIONS[@]}"
}

# The process ids whose command line holds TEXT.
processes_with() {
    local file
    for file in /proc/[0-9]*/cmdline; do
        grep -qzF -- "$1" "$file" 2>/dev/null && { file=${file#/proc/}; echo "${file%/cmdline}"; }
    done
}

# Waits up to SECONDS for COMMAND to succeed: only for a state that stays once it is
# reached, so that only a fault meets the bound.
wait_until() {
    local seconds="$1"
    shift
    for _ in $(seq $((seconds * 20))); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

(umask 027 && sweep --values "$values") >sweep.log 2>&1
status=$?
[ "$status" -eq 2 ] || fail "the sweep exited with $status, expected 2 (runs at the iteration cap): $(cat sweep.log)"
check_gathered "$out" "$reference"
[ ! -e injected ] || fail "the folder name ran as shell code"
cmp -s "$work/parameters.toml" "$out/sweep_parameters.toml" || fail "the sweep holds no copy of its parameter file"
grep -q "sweep_parameters.toml" "$out/sweep_task.sh" || fail "the tasks do not read the sweep's copy of the parameter file"
cp "$out/sweep_moments.csv" first_table.csv
cp "$out/sweep_ge_path.csv" first_path.csv
# The gathered tables and each status file have the mode the umask gives the model's own outputs.
for file in "$out/sweep_moments.csv" "$out/sweep_ge_path.csv" "$out"/*/status "$out"/*/moments.csv; do
    [ "$(stat -c %a "$file")" = 640 ] || fail "$file has mode $(stat -c %a "$file"), not the umask's 640"
done

# One value's files without the method and parameters columns, as the model wrote
# them before those columns existed: the gathering gives its rows the method fields
# of what its run took, the fixed damped step 1/2 from the model's start, and the
# default parameter set (every run before the parameters column had it), so the
# tables are the same as from the model's own files up to that last field.
second="$out/${SWEEP_VALUES[1]}"
cp "$second/moments.csv" "$second/ge_path.csv" .
cut -d, -f1-42 moments.csv >"$second/moments.csv"
cut -d, -f1-18 ge_path.csv >"$second/ge_path.csv"
bash "$sweep" --gather "$out" >gather.log 2>&1
status=$?
without_parameters() { sed 's/,[0-9a-f]\{16\}$//' "$1"; }
[ "$status" -eq 2 ] || fail "gathering files of both layouts exited with $status: $(cat gather.log)"
[ "$(without_parameters "$out/sweep_moments.csv")" = "$(without_parameters first_table.csv)" ] ||
    fail "files of both layouts gather into another moments table:
$(diff first_table.csv "$out/sweep_moments.csv" | cut -c1-200)"
[ "$(without_parameters "$out/sweep_ge_path.csv")" = "$(without_parameters first_path.csv)" ] ||
    fail "files of both layouts gather into another ge_path table"
[ "$(tail -n 1 "$out/sweep_moments.csv" | sed 's/.*,//')" = 0cad01dc3ea73af9 ] ||
    fail "the row of a file without the parameters column is not of the default parameter set"
cp moments.csv ge_path.csv "$second/"
ls -l --time-style=+%s.%N "$out"/*/moments.csv >before.txt

# Killed outright while the third value's model runs: the model dies with it. That run's
# model is a stand-in that says when it has started, then waits until a signal ends it (the
# real run would end within seconds, which a loaded machine may let pass unseen); it
# holds the FIFO alive open for as long as it lives.
third=0.5
third_report="$out/$third/debug_out.txt"
mkfifo started alive hold
exec 7<>started 9<>hold # nothing is ever written to hold: reading it waits
cat >waiting_model <<END
#!/bin/bash
case " \$* " in
*" --help "*) exec $(printf '%q' "$model") "\$@" ;; # the sweep's check of the options
*" --subsidies $third "*) ;;
*) exec $(printf '%q' "$model") "\$@" ;;
esac
exec 3<>$(printf '%q' "$work/alive")
echo "\$\$" >$(printf '%q' "$work/started")
read -r _ <$(printf '%q' "$work/hold")
END
chmod 755 waiting_model
SWEEP_MODEL="$work/waiting_model" sweep --resume --values "$values,$third" >killed.log 2>&1 7<&- 9<&- &
sweep_pid=$!
until read -r -t 1 -u 7 third_pid; do
    [ -n "$(jobs -rp)" ] || fail "the sweep ended before the third value's model started: $(cat killed.log)"
done
exec 8<alive
[ "$(processes_with "$third_report")" = "$third_pid" ] ||
    fail "the third value's model is not the one process with its report on the command line"
kill -KILL "$sweep_pid"
wait "$sweep_pid" 2>/dev/null
sweep_pid=""
read -r -t 120 -u 8 _
[ $? -eq 1 ] || fail "the model of $third still runs after its sweep was killed: $(processes_with "$third_report")"
exec 7<&- 8<&- 9<&-
[ ! -e "$out/$third/moments.csv" ] || fail "the model of $third finished instead of dying with its sweep"
[ -d "$out/$third" ] && [ ! -e "$out/$third/status" ] || fail "the killed task should have left its folder and no status"

# Another process holds the folder: the resumed task waits and leaves its logs alone.
echo "an earlier run's output" >"$out/$third/stdout.txt"
exec 8<"$out/$third"
flock -n 8 || fail "cannot lock $out/$third"
sweep --resume --values "$values,$third" >resume.log 2>&1 8<&- &
sweep_pid=$!
wait_until 600 grep -q "subsidy $third: waiting until the earlier run that holds" resume.log ||
    fail "the resumed task did not wait for the locked folder: $(cat resume.log)"
sleep 0.5
[ "$(cat "$out/$third/stdout.txt")" = "an earlier run's output" ] ||
    fail "the resumed task opened the logs of a folder still locked"
exec 8<&-
wait "$sweep_pid"
status=$?
sweep_pid=""
[ "$status" -eq 2 ] || fail "the resumed sweep exited with $status, expected 2: $(cat resume.log)"
grep -q "Sweep of 3 values .*: 1 to run" resume.log || fail "the resumed sweep did not run just the killed value: $(cat resume.log)"
ls -l --time-style=+%s.%N "$out"/{0.7,1}/moments.csv | cmp -s - before.txt || fail "--resume ran values that had results"
[ "$(field 4 ended "$out/sweep_moments.csv")" = iteration-cap ] && [ "$(field 4 status "$out/sweep_moments.csv")" = 2 ] ||
    fail "the redone value is listed as: $(sed -n 4p "$out/sweep_moments.csv")"
for log in "$out/$third"/*; do
    [ -f "$log" ] && ! tr -d '\000' <"$log" | cmp -s - "$log" && fail "$log holds NUL bytes"
done

# A fourth value whose results folder cannot be made: its task ends at once with nothing written.
fourth=0.25
touch "$out/$fourth"
(sweep --resume --values "$values,$third,$fourth") >blocked.log 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the resumed sweep exited with $status, expected 1 (a value without results): $(cat blocked.log)"
[ "$(field 5 status "$out/sweep_moments.csv"),$(field 5 subsidy "$out/sweep_moments.csv"),$(field 5 ended "$out/sweep_moments.csv")" = \
    "not-finished,$fourth,no-results" ] || fail "the value without results is listed as: $(sed -n 5p "$out/sweep_moments.csv")"
[ "$(wc -l <"$out/sweep_moments.csv")" -eq 5 ] || fail "expected a header and 4 rows in $out/sweep_moments.csv"
head -n 3 "$out/sweep_moments.csv" | cmp -s - first_table.csv || fail "the resumed sweeps changed the first two rows"
echo "local sweep: 2 runs equal to the direct runs, figures written; a killed sweep's model died with it," \
    "resume waited for the locked value and redid it; a value without results is listed"
