#!/usr/bin/env bash
# A two-value sweep submitted to a real single-node Slurm cluster, against the
# direct runs; a bad sweep, or one sbatch refuses, submits and leaves nothing; tasks
# and the gathering job end in states that tell the truth, and each task's log holds
# its summary and the model's standard error; the cluster is gone afterwards.
# Usage: sweep_slurm.sh SWEEP MODEL REFERENCE
set -u
source "$(dirname "$0")/sweep_checks.sh"
here="$(cd "$(dirname "$0")" && pwd)"
source "$(dirname "$0")/slurm_jobs.sh"

# job_states ID: "STATE EXIT" of the job, or of each task of a job array, one per line
# (from the controller's record of ended jobs, which needs no accounting).
job_states() {
    scontrol -o show job "$1" | sed -n 's/.* JobState=\([A-Z_]*\) .* ExitCode=\([0-9:]*\) .*/\1 \2/p'
}

submitted_ids() {
    array_id=$(sed -n 's/^Job array \([0-9]*\): .*/\1/p' "$1")
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\) .*/\1/p' "$1")
    [ -n "$gather_id" ] || fail "the submission printed no gathering job: $(cat "$1")"
}

on_cluster() {
    local sweep="$1" model="$2" reference="$3" work="$4"
    local values out status array_id gather_id value log
    values=$(IFS=,; echo "${SWEEP_VALUES[*]}")
    cd "$work" || exit 1
    sweep_parameters "$work"
    out="$work/$(awkward_name)"

    bash "$sweep" --slurm --values "$values" --out "$out" --model "$model" --damping 0 >refused.log 2>&1
    status=$?
    [ "$status" -eq 64 ] && [ "$(wc -l <refused.log)" -eq 1 ] ||
        fail "a sweep with --damping 0 exited with $status, expected 64 and one line: $(cat refused.log)"
    [ -z "$(squeue -h)" ] && [ ! -e "$out" ] || fail "the refused sweep submitted or wrote something"

    # sbatch itself refuses: nothing is left, so the same sweep can simply be tried again.
    bash "$sweep" --slurm --values "$values" --out "$out" --model "$model" --sbatch-arg=--partition=nowhere \
        "${SWEEP_MODEL_OPTIONS[@]}" >refused.log 2>&1
    status=$?
    [ "$status" -eq 1 ] && grep -q "sbatch refused the job array" refused.log ||
        fail "a sweep that sbatch refused exited with $status: $(cat refused.log)"
    [ -z "$(squeue -h)" ] && [ ! -e "$out" ] || fail "the sweep that sbatch refused left a job or $out behind"

    bash "$sweep" --slurm --cpus-per-task 1 --values "$values" --out "$out" --model "$model" \
        "${SWEEP_MODEL_OPTIONS[@]}" >sweep.log 2>&1
    status=$?
    cat sweep.log
    [ "$status" -eq 0 ] || fail "the submission exited with $status"
    submitted_ids sweep.log
    await_job "$gather_id"
    cat "$out/slurm/gather_$gather_id.out"
    check_gathered "$out" "$reference"
    [ ! -e injected ] || fail "the folder name ran as shell code"

    # Runs at the iteration cap wrote their results: their tasks and the gathering completed.
    [ "$(job_states "$array_id" | sort -u)" = "COMPLETED 0:0" ] ||
        fail "the tasks of runs that wrote results ended as: $(job_states "$array_id")"
    [ "$(job_states "$gather_id")" = "COMPLETED 0:0" ] || fail "the gathering job ended as: $(job_states "$gather_id")"
    for index in "${!SWEEP_VALUES[@]}"; do
        value=${SWEEP_VALUES[$index]}
        log="$out/slurm/task_${array_id}_$index.out"
        grep -q "^subsidy $value: model status 2, iteration-cap after 1 iterations, .* s on 1 threads$" "$log" &&
            grep -q "^household_model: the run with subsidy $value stopped at the cap of 1 iterations" "$log" ||
            fail "$log lacks the summary or the model's standard error: $(cat "$log")"
    done

    # A value whose task cannot make its folder: that task failed, the gathering did not.
    touch "$out/0.5"
    bash "$sweep" --slurm --resume --cpus-per-task 1 --values "$values,0.5" --out "$out" --model "$model" \
        "${SWEEP_MODEL_OPTIONS[@]}" >resume.log 2>&1 || fail "the resumed submission failed: $(cat resume.log)"
    submitted_ids resume.log
    await_job "$gather_id"
    [ "$(job_states "$array_id")" = "FAILED 1:0" ] || fail "the task without results ended as: $(job_states "$array_id")"
    [ "$(job_states "$gather_id")" = "COMPLETED 0:0" ] || fail "the gathering job ended as: $(job_states "$gather_id")"
    [ "$(field 4 status "$out/sweep_moments.csv"),$(field 4 ended "$out/sweep_moments.csv")" = "not-finished,no-results" ] ||
        fail "the value without results is listed as: $(sed -n 4p "$out/sweep_moments.csv")"
}

if [ "${1:-}" = --on-cluster ]; then
    shift
    on_cluster "$@"
    exit
fi

sweep="$1"
model="$2"
reference="$3"
work=$(mktemp -d) && chmod 755 "$work" || exit 1  # munged wants its socket reachable by all
trap 'rm -rf "$work"' EXIT
bash "$here/single_node_slurm.sh" "$work/cluster" bash "$here/sweep_slurm.sh" --on-cluster \
    "$sweep" "$model" "$reference" "$work"
status=$?
for pid_file in "$work/cluster/slurmctld.pid" "$work/cluster/slurmd.pid" "$work/cluster/munge/munged.pid"; do
    [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null && fail "a daemon still runs: $pid_file"
done
[ "$status" -eq 0 ] || exit "$status"
echo "Slurm sweep: 2 tasks and the gathering job, equal to the direct runs, figures written, states and logs true"
