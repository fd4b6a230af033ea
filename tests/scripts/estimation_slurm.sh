#!/usr/bin/env bash
# An estimation submitted to a real single-node Slurm cluster by scripts/estimate_slurm.sh
# against the same estimation run in one process: first with every task stopped after two
# evaluations (a planted kill), so that the gathering names what has not ended and writes
# nothing; then --resume submits the tasks that did not end well, each continuing from its
# own log, and one of them is cancelled by scancel while it runs (held, by a stand-in for
# household_estimate, after one evaluation of its own): the gathering names it, and a
# second --resume submits that task alone, which replays every evaluation it had made.
# The gathered files (the diagnostics, the Jacobian, the covariance and the profiles
# among them) equal the local run's, byte for byte (evaluations.csv but for its times), and
# so does the status. Two free parameters, 600 people, each run settling in one solve pass.
# Usage: estimation_slurm.sh SCRIPT HOUSEHOLD_ESTIMATE
set -u
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# A CSV file without its column "seconds" (the wall times, which differ from run to run).
without_seconds() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "seconds") drop = i }
             { line = ""; for (i = 1; i <= NF; i++) if (i != drop) line = line (line == "" ? "" : ",") $i; print line }' "$1"
}

source "$here/slurm_jobs.sh"

# held_estimate WORK ESTIMATE: writes WORK/held_estimate, which is ESTIMATE but for the
# local search 2: that one makes a single evaluation of its own (a planted stop ends it
# once the evaluation is logged), says so on the FIFO WORK/held, then waits as a task
# still running until a signal ends it. The test holds WORK/hold open, never writing it.
held_estimate() {
    local work="$1" estimate="$2"
    mkfifo "$work/held" "$work/hold" || fail "cannot make the FIFOs in $work"
    cat >"$work/held_estimate" <<END
#!/bin/bash
case " \$* " in
*" --phase local --search 2 "*) ;;
*) exec $(printf '%q' "$estimate") "\$@" ;;
esac
HOUSEHOLD_ESTIMATE_STOP_AFTER=1 $(printf '%q' "$estimate") "\$@"
echo "\$?" >$(printf '%q' "$work/held")
read -r _ <$(printf '%q' "$work/hold")
END
    chmod 755 "$work/held_estimate"
}

# Cancels TASK with scancel once it is held (its estimation's status on the FIFO of fd 7).
cancel_when_held() { # TASK
    local waited=0 status
    until read -r -t 1 -u 7 status; do
        [ -n "$(squeue -h -j "$1" 2>/dev/null)" ] || fail "task $1 ended before it was held"
        waited=$((waited + 1))
        [ "$waited" -lt "$WAIT_SECONDS" ] || fail "task $1 is not held after $WAIT_SECONDS s"
    done
    [ "$status" -eq 137 ] || fail "the held task's estimation ended with $status, not at its planted stop"
    scancel "$1" || fail "scancel $1 failed"
    await_state "$1" CANCELLED
}

write_estimation() {
    printf '[simulation]\npopulation = 600\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\ntax_tolerance = 1e12\n' >base.toml
    cat >estimation.toml <<'END'
[model]
parameters = "base.toml"
equilibrium = "anderson"
start_prices = "previous"
[[free]]
name = "preferences.discount_factor"
start = 0.8
lower = 0.7
upper = 0.9
[[free]]
name = "business.productivity_non_incorp"
start = 20.0
lower = 15.0
upper = 25.0
[targets]
file = "targets.csv"
observations = 600
[multistart]
points = 4
local_searches = 2
[optimizer]
max_evaluations = 5
[polish]
initial_step = 0.02
resolution = 0.01
[profiles]
points = 4
[standard_errors]
covariance = "simulated"
[weighting]
seed_offsets = 3
END
    printf 'moment,value,standard_error\nshare_no_college,0.55,0.02\nshare_college,0.40,0.02\nshare_non_incorp,0.10,0.01\n' >targets.csv
}

on_cluster() {
    local script="$1" estimate="$2" work="$3" gather_id
    cd "$work" || exit 1
    HOUSEHOLD_ESTIMATE_STOP_AFTER=2 bash "$script" estimation.toml --out cluster --estimate "$estimate" --chunks 2 \
        --cpus-per-task 2 >submit.log 2>&1 || fail "the submission failed: $(cat submit.log)"
    cat submit.log
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\)\.$/\1/p' submit.log)
    [ -n "$gather_id" ] || fail "no gathering job: $(cat submit.log)"
    await_job "$gather_id"
    grep -q "the local searches 1, 2 of 2 have not run to their end" cluster/slurm/gather_"$gather_id".out ||
        fail "the gathering does not name the local searches that did not end: $(cat cluster/slurm/gather_"$gather_id".out)"
    [ -e cluster/estimates.csv ] && fail "the gathering wrote estimates without every local search"
    ls cluster/logs/local_1.sqlite cluster/logs/local_2.sqlite >/dev/null || fail "a stopped task left no log"

    held_estimate "$work" "$estimate"
    exec 7<>"$work/held" 9<>"$work/hold"
    bash "$script" estimation.toml --out cluster --estimate "$work/held_estimate" --chunks 2 --cpus-per-task 2 \
        --resume >resume.log 2>&1 || fail "the resumed submission failed: $(cat resume.log)"
    cat resume.log
    grep -q "^Start job" resume.log && fail "--resume submitted the start again, which had ended well"
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\)\.$/\1/p' resume.log)
    local_id=$(sed -n 's/^Local searches job array \([0-9]*\): tasks 1,2 of 2,.*/\1/p' resume.log)
    [ -n "$local_id" ] || fail "--resume did not submit both stopped local searches: $(cat resume.log)"
    cancel_when_held "${local_id}_2"
    exec 7<&- 9<&-
    await_job "$gather_id"
    grep -q "the local searches 2 of 2 have not run to their end" cluster/slurm/gather_"$gather_id".out ||
        fail "the gathering does not name the cancelled local search: $(cat cluster/slurm/gather_"$gather_id".out)"
    [ -e cluster/estimates.csv ] && fail "the gathering wrote estimates without the cancelled local search"
    [ -e cluster/logs/local_2.done ] && fail "the cancelled task is marked as ended well"

    bash "$script" estimation.toml --out cluster --estimate "$estimate" --chunks 2 --cpus-per-task 2 --resume \
        >resume_cancelled.log 2>&1 || fail "the submission after the cancel failed: $(cat resume_cancelled.log)"
    cat resume_cancelled.log
    grep -q "^Start job\|^Sobol job" resume_cancelled.log &&
        fail "--resume after the cancel submitted a phase that had ended well: $(cat resume_cancelled.log)"
    local_id=$(sed -n 's/^Local searches job array \([0-9]*\): tasks 2 of 2,.*/\1/p' resume_cancelled.log)
    [ -n "$local_id" ] || fail "--resume did not submit the cancelled local search alone: $(cat resume_cancelled.log)"
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\)\.$/\1/p' resume_cancelled.log)
    await_job "$gather_id"
    # Every evaluation the cancelled task made and reported was logged and is replayed.
    made=$(cat cluster/slurm/local_*_2.out | grep -c '(local 2 #[0-9]*):.*[0-9] s$')
    made_last=$(grep -c '(local 2 #[0-9]*):.*[0-9] s$' "cluster/slurm/local_${local_id}_2.out")
    replayed=$(grep -c '(local 2 #[0-9]*):.*from the log$' "cluster/slurm/local_${local_id}_2.out")
    [ "$replayed" -ge $((made - made_last)) ] ||
        fail "the resumed local search replayed $replayed evaluations, but its earlier tries made $((made - made_last))"
    [ -e cluster/estimates.csv ] || fail "the resumed gathering wrote no estimates: $(tail -n 5 cluster/slurm/*.out)"
    for file in estimates.csv fit.csv best_parameters.toml summary.csv diagnostics.csv jacobian.csv covariance.csv \
        profiles.csv; do
        cmp -s "local/$file" "cluster/$file" || fail "$file differs from the local run's: $(diff "local/$file" "cluster/$file")"
    done
    grep -q "^gathering: household_estimate status $(cat local.status)\$" cluster/slurm/gather_"$gather_id".out ||
        fail "the gathering's status is not the local run's ($(cat local.status)): $(tail -n 3 cluster/slurm/gather_"$gather_id".out)"
    for run in local cluster; do without_seconds "$run/evaluations.csv" >"$run.evaluations"; done
    cmp -s local.evaluations cluster.evaluations || fail "evaluations.csv differs from the local run's beyond its times: $(diff local.evaluations cluster.evaluations | cut -c1-200)"
    ls cluster/figures/objective_by_evaluation.png cluster/figures/profile_slices.png >/dev/null || fail "no figures"
}

if [ "${1:-}" = --on-cluster ]; then
    shift
    on_cluster "$@"
    exit
fi

script="$1"
estimate="$2"
work=$(mktemp -d) && chmod 755 "$work" || exit 1
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
# Status 2 where a check is beyond its bound (600 people's steps disagree): the cluster must say the same.
(cd "$work" && write_estimation && { "$estimate" estimation.toml --out local --threads 2 2>local.txt; echo $? >local.status; } &&
    grep -qx '[02]' local.status) || fail "the local run failed: $(tail -3 "$work/local.txt")"
bash "$here/single_node_slurm.sh" "$work/slurm_cluster" bash "$here/estimation_slurm.sh" --on-cluster \
    "$script" "$estimate" "$work"
status=$?
[ "$status" -eq 0 ] || exit "$status"
echo "Slurm estimation: stopped and cancelled tasks named and resumed, the gathered files equal to the local run's"
