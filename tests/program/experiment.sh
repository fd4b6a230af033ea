#!/bin/sh
# household_experiment as a program: a bad experiment or command line is refused with
# one line and status 64 before any model run, with nothing made; --check judges and
# counts; a second writer of the log is refused; an experiment killed after its first
# economies and continued with --resume on another number of threads ends with the
# files of an uninterrupted run, byte for byte; so does the same experiment made of
# its tasks (--phase, --task) in separate folders, each from a copy of the baseline's
# log (--copy-log), merged into one (--merge); the
# figures are drawn from the files the program writes; the unprivileged user may not
# continue root's log. Each economy settles in one solve
# pass (the tolerances opened wide) with 600 people.
experiment="$1"
plot="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
chmod 755 "$dir"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
. "$here/unprivileged.sh"

printf '[simulation]\npopulation = 600\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\ntax_tolerance = 1e12\n' >base.toml
cat >experiment.toml <<'END'
[experiment]
cev_tolerance = 1e-4
[baseline]
parameters = "base.toml"
subsidy = 0.7
[[reform]]
name = "same"
[[reform]]
name = "free college"
subsidy = 1.0
END

# Bad input: one line, status 64, nothing made.
refused() { # WHAT EXPECTED_LINE ARGS...
    what="$1" line="$2"
    shift 2
    "$experiment" "$@" >stdout.txt 2>stderr.txt
    status=$?
    [ "$status" -eq 64 ] || fail "$what: status $status"
    [ "$(head -n 1 stderr.txt)" = "$line" ] || fail "$what: standard error is '$(cat stderr.txt)'"
    [ -e bad_out ] && fail "$what: made its output folder"
    rm -rf bad_out
}
sed 's/subsidy = 1.0/subsidy = 2/' experiment.toml >bad.toml
refused "a subsidy outside [0, 1]" \
    'household_experiment: bad.toml:10: reform "free college".subsidy: 2 is outside [0, 1]' bad.toml --out bad_out
sed 's/name = "same"/label = "same"/' experiment.toml >bad.toml
refused "an unknown key" 'household_experiment: bad.toml:7: reform.label: unknown key' bad.toml --out bad_out
printf '[simulation]\npopulation = 0\n' >bad_base.toml
sed 's/base.toml/bad_base.toml/' experiment.toml >bad.toml
refused "a bad parameter file" \
    'household_experiment: ./bad_base.toml:2: simulation.population: must be from 1 to 10000000, not 0' bad.toml --out bad_out
# A line end in a quoted value or a file's name is written out: the refusal stays one line.
printf '[baseline]\nowner_capital = "own\\nminus"\n' >bad.toml
refused "a line end in a value" \
    'household_experiment: bad.toml:2: baseline.owner_capital: "own\nminus" is not one of business-minus-own, own-minus-business' \
    bad.toml --out bad_out
[ "$(wc -l <stderr.txt)" -eq 1 ] || fail "a line end in a value: $(wc -l <stderr.txt) lines"
refused "no such file" "household_experiment: missing.toml: cannot be read: No such file or directory" missing.toml --out bad_out
refused "--threads 0" "household_experiment: --threads: Value 0 not in range 1 to 1024" experiment.toml --out bad_out --threads 0
refused "--phase without --task" "household_experiment: --phase takes --task I, and only it" \
    experiment.toml --out bad_out --phase reform
refused "a task beyond the experiment's" \
    "household_experiment: --task: the experiment's reform tasks are 0 to 1, not 2" \
    experiment.toml --out bad_out --phase reform --task 2
mkdir -p taken/comparison.csv
"$experiment" experiment.toml --out taken >/dev/null 2>taken.txt
[ $? -eq 64 ] || fail "a folder in the place of an output: not status 64"
[ -e taken/experiment.sqlite ] && fail "a refused output made the log"

# --check: the sizes, nothing made.
[ "$("$experiment" experiment.toml --out checked --check)" = "seed_offsets=1 reforms=2 population=600" ] || fail "--check"
[ -e checked ] && fail "--check made its folder"

"$experiment" experiment.toml --out whole --threads 2 >/dev/null 2>whole.txt &
whole_pid=$!
# While it runs, a second process on its log is refused: one writer.
for _ in $(seq 300); do grep -q 'baseline: ' whole.txt 2>/dev/null && break; sleep 0.2; done
"$experiment" experiment.toml --out whole --resume >/dev/null 2>second.txt
status=$?
[ "$status" -eq 64 ] && [ "$(cat second.txt)" = "household_experiment: whole/experiment.sqlite: another experiment is writing this log" ] ||
    fail "a second writer of the log: status $status, '$(cat second.txt)'"
wait "$whole_pid"
status=$?
[ "$status" -eq 0 ] || fail "uninterrupted: status $status: $(tail -5 whole.txt)"
[ "$(grep -c 'iteration' whole.txt)" -ge 5 ] || fail "uninterrupted: not 5 economies: $(cat whole.txt)"
grep -q '^  free college  *general ' whole.txt || fail "uninterrupted: no summary table: $(tail -5 whole.txt)"

# The drawing tool reads what the program writes.
if /usr/bin/python3 -c "import matplotlib" 2>/dev/null; then
    MPLCONFIGDIR="$dir/matplotlib" /usr/bin/python3 -B "$plot" whole --out figures 2>plot.txt ||
        fail "the figures of the experiment's files: $(cat plot.txt)"
    [ "$(ls figures | wc -l)" -eq 3 ] || fail "the figures: $(ls figures)"
fi

# Killed once its first economies are logged, then continued on three threads.
"$experiment" experiment.toml --out stopped --threads 2 >/dev/null 2>stopped.txt &
stopped_pid=$!
for _ in $(seq 300); do grep -q 'reform "same" at the baseline' stopped.txt 2>/dev/null && break; sleep 0.2; done
kill -KILL "$stopped_pid"
wait "$stopped_pid" 2>/dev/null
[ -e stopped/comparison.csv ] && fail "killed: wrote comparison.csv"
"$experiment" experiment.toml --out stopped --resume --threads 3 >/dev/null 2>resumed.txt
status=$?
[ "$status" -eq 0 ] || fail "resumed: status $status: $(tail -3 resumed.txt)"
[ "$(grep -c 'from the log$' resumed.txt)" -ge 3 ] || fail "resumed: fewer than 3 economies from the log: $(cat resumed.txt)"
for file in comparison.csv welfare.csv; do
    cmp -s "whole/$file" "stopped/$file" || fail "resumed: $file differs from the uninterrupted run's"
done

# The same experiment in tasks, each in its own folder from a copy of the baseline's log, merged.
"$experiment" experiment.toml --out tasks --phase baseline --task 0 >/dev/null 2>task_b.txt || fail "baseline task: $(cat task_b.txt)"
for task in 0 1; do
    mkdir "task$task" && "$experiment" experiment.toml --copy-log tasks/experiment.sqlite "task$task/experiment.sqlite" ||
        fail "--copy-log of the baseline's log"
    "$experiment" experiment.toml --out "task$task" --resume --phase reform --task "$task" >/dev/null 2>"task$task.txt" ||
        fail "reform task $task: $(cat "task$task.txt")"
done
[ -e task1/welfare.csv ] && fail "a task wrote the outputs"
"$experiment" experiment.toml --out tasks --merge task0/experiment.sqlite task1/experiment.sqlite >/dev/null 2>merged.txt ||
    fail "merge: $(cat merged.txt)"
"$experiment" experiment.toml --out tasks --resume >/dev/null 2>gathered.txt
status=$?
[ "$status" -eq 0 ] || fail "gathered: status $status: $(tail -3 gathered.txt)"
grep -q 're-solved' gathered.txt && fail "gathered: re-solved what the tasks logged"
for file in comparison.csv welfare.csv; do
    cmp -s "whole/$file" "tasks/$file" || fail "gathered: $file differs from the uninterrupted run's"
done

# A new experiment over the log, and --resume of a changed one, are refused before any run.
"$experiment" experiment.toml --out whole >/dev/null 2>again.txt
[ $? -eq 64 ] || fail "a new experiment over a log: not status 64"
sed 's/subsidy = 1.0/subsidy = 0.9/' experiment.toml >changed.toml
"$experiment" changed.toml --out whole --resume >/dev/null 2>other.txt
[ $? -eq 64 ] || fail "--resume of another experiment: not status 64"
grep -q 'the log is of another experiment' other.txt || fail "--resume of another experiment: $(cat other.txt)"
grep -q 'iteration' again.txt other.txt && fail "a refused experiment ran"

# Root's log in a folder open to all: another user may not continue it.
if [ -n "$as_user" ] && [ "$(id -u)" -eq 0 ]; then
    mkdir shared && chmod 777 shared
    cp experiment.toml base.toml whole/experiment.sqlite shared/
    $as_user "$experiment" shared/experiment.toml --out shared --resume >/dev/null 2>user.txt
    status=$?
    [ "$status" -eq 64 ] && grep -q "experiment.sqlite: another user's log" user.txt ||
        fail "the unprivileged user on root's log: status $status, '$(cat user.txt)'"
fi
exit $failed
