#!/usr/bin/env bash
# The job scripts of scripts/estimate_slurm.sh run by hand, as root, in an output folder
# whose logs/ another user (nobody) may write in (a shared sticky folder): nothing that
# user puts there is read as the estimation's or written through. Another user's log or
# marker, and a link at a log's partial name, are refused with one line and status 64;
# a log of a name no task has is never read; the tasks and the gathering of a folder with
# no planted file end well. Then the submission's own checks, made before any sbatch
# (Slurm is installed, but no cluster is reached: SLURM_CONF names an empty file): --resume
# after the targets changed, a thread count above the program's, a missing program, a
# logs/ that is a link, a planted marker, each refused with status 64 and one line.
# Usage: estimation_tasks.sh SCRIPT HOUSEHOLD_ESTIMATE
set -u
script=$(readlink -f "$1")
estimate=$(readlink -f "$2")
here="$(cd "$(dirname "$0")" && pwd)"
program="$estimate"
. "$here/../program/unprivileged.sh"
. "$here/../program/small_estimation.sh"
estimate="$program" # as root, a copy the user can run too
work=$(mktemp -d) && chmod 755 "$work" || exit 1
trap 'rm -rf "$work" ${user_copy:+"$user_copy"}' EXIT
cd "$work" || exit 1
export SLURM_CONF="$work/no-cluster.conf"
: >"$SLURM_CONF"
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }
if [ -z "$as_user" ] || [ "$(id -u)" -ne 0 ] || ! command -v sbatch >/dev/null; then
    echo "skipped: needs root, the unprivileged user nobody and Slurm's sbatch"
    exit 0
fi

small_estimation 600 2 "$(printf '[multistart]\npoints = 2')"

# A submission that passes every check reaches sbatch, which finds no cluster: status 1.
case="a submission"
bash "$script" estimation.toml --out out --estimate "$estimate" --chunks 2 --cpus-per-task 2 >/dev/null 2>submit.txt
status=$?
[ "$status" -eq 1 ] && grep -q "sbatch refused the start job" submit.txt || fail "status $status: $(cat submit.txt)"
chmod 1777 out/logs
echo "root's own file" >victim

# task PHASE [INDEX]: the job script as Slurm would start it.
task() {
    (cd out/slurm && SLURM_ARRAY_TASK_ID="${2:-}" SLURM_CPUS_PER_TASK=2 bash task.sh "$1") >task.txt 2>&1
    status=$?
}
expect_refused() { # PATTERN
    [ "$status" -eq 64 ] || fail "status $status, expected 64: $(cat task.txt)"
    grep -q "$1" task.txt || fail "expected '$1', got: $(cat task.txt)"
}
# as_nobody COMMAND: in out/logs, as the other user.
as_nobody() { (cd out/logs && $as_user sh -c "$1"); }

case="the start"
task start
[ "$status" -eq 0 ] && [ -f out/logs/start.done ] || fail "status $status: $(cat task.txt)"
case="the Sobol chunks"
for chunk in 0 1; do task sobol $chunk; [ "$status" -eq 0 ] || fail "chunk $chunk: status $status: $(cat task.txt)"; done

case="another user's log at the task's name"
as_nobody "cp start.sqlite local_1.sqlite"
task local 1
expect_refused "local_1.sqlite: another user's file (uid $user_uid), so it is not opened as a log"
[ -e out/logs/local_1.done ] && fail "the task was marked as ended"
rm -f out/logs/local_1.sqlite

case="another user's marker"
as_nobody ": >local_1.done"
task local 1
expect_refused "local_1.done is not this user's marker file"
rm -f out/logs/local_1.done

case="a link at the log's partial name"
as_nobody "ln -s $work/victim local_1.sqlite.partial"
task local 1
expect_refused "local_1.sqlite.partial: it is a symbolic link, which is not followed"
grep -q "the task's log stays in" task.txt || fail "the task's log is not kept: $(cat task.txt)"
[ "$(cat victim)" = "root's own file" ] || fail "the link was written through"
[ -e out/logs/local_1.sqlite ] && fail "a log was put in place"
rm -f out/logs/local_1.sqlite.partial

case="a log of a name no task has, and the tasks' own"
as_nobody "cp sobol_0.sqlite sobol_7.sqlite"
task local 1
[ "$status" -eq 0 ] && [ -f out/logs/local_1.done ] || fail "status $status: $(cat task.txt)"
(cd out/slurm && bash gather.sh) >gather.txt 2>&1
status=$?
[ "$status" -eq 0 ] && [ -f out/estimates.csv ] || fail "the gathering: status $status: $(tail -n 3 gather.txt)"
grep -q sobol_7 gather.txt && fail "the gathering read sobol_7.sqlite: $(cat gather.txt)"

# The submission's checks, before any sbatch.
submit() { # CASE ARGS...: status 64 and the line
    case="$1"
    shift
    bash "$script" estimation.toml --estimate "$estimate" "$@" >/dev/null 2>submit.txt
    status=$?
}
expect_submit_refused() { # PATTERN
    [ "$status" -eq 64 ] && [ "$(wc -l <submit.txt)" -eq 1 ] && grep -q "$1" submit.txt ||
        fail "status $status, expected 64 and '$1': $(cat submit.txt)"
}
rm -f out/logs/sobol_7.sqlite
submit "--resume of the same estimation" --out out --chunks 2 --resume
[ "$status" -eq 1 ] && grep -q "sbatch refused the gathering job" submit.txt || fail "status $status: $(cat submit.txt)"
cp targets.csv targets.before
sed -i 's/0.55/0.56/' targets.csv
submit "--resume after the targets changed" --out out --chunks 2 --resume
expect_submit_refused "the log is of another estimation"
cp targets.before targets.csv
submit "--cpus-per-task above the program's threads" --out new --cpus-per-task 1025
expect_submit_refused "^estimate_slurm.sh: --cpus-per-task: expected a whole number from 1 to 1024"
case="--estimate that is not there"
bash "$script" estimation.toml --out new --estimate "$work/nonexistent" >/dev/null 2>submit.txt
status=$?
expect_submit_refused "^estimate_slurm.sh: --estimate $work/nonexistent is not an executable file$"
as_nobody ": >local_1.done.planted" && rm -f out/logs/local_1.done && mv out/logs/local_1.done.planted out/logs/local_1.done
submit "another user's marker at submission" --out out --chunks 2 --resume
expect_submit_refused "local_1.done is not this user's marker file"
mkdir linked linked/logs && ln -s "$work/out/logs" linked/logs2 && rmdir linked/logs && mv linked/logs2 linked/logs
submit "logs/ a link" --out linked
expect_submit_refused "linked/logs is not this user's own folder"
[ -e new ] && fail "a refused submission made its folder"
exit $failed
