#!/usr/bin/env bash
# A two-value sweep submitted to a real single-node Slurm cluster, against the
# direct runs; a bad sweep submits nothing; the cluster is gone afterwards.
# Usage: sweep_slurm.sh SWEEP MODEL REFERENCE
set -u
source "$(dirname "$0")/sweep_checks.sh"
here="$(cd "$(dirname "$0")" && pwd)"
WAIT_SECONDS=900

on_cluster() {
    local sweep="$1" model="$2" reference="$3" work="$4"
    local values out status gather_id
    values=$(IFS=,; echo "${SWEEP_VALUES[*]}")
    cd "$work" || exit 1

    bash "$sweep" --slurm --values "$values" --out "$work/refused" --model "$model" --damping 0 >refused.log 2>&1
    status=$?
    [ "$status" -eq 64 ] && [ "$(wc -l <refused.log)" -eq 1 ] ||
        fail "a sweep with --damping 0 exited with $status, expected 64 and one line: $(cat refused.log)"
    [ -z "$(squeue -h)" ] && [ ! -e "$work/refused" ] || fail "the refused sweep submitted or wrote something"

    out="$work/$(awkward_name)"
    bash "$sweep" --slurm --cpus-per-task 1 --values "$values" --out "$out" --model "$model" \
        "${SWEEP_MODEL_OPTIONS[@]}" >sweep.log 2>&1
    status=$?
    cat sweep.log
    [ "$status" -eq 0 ] || fail "the submission exited with $status"
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\) .*/\1/p' sweep.log)
    [ -n "$gather_id" ] || fail "the submission printed no gathering job"
    local waited=0
    while [ -n "$(squeue -h -j "$gather_id" 2>/dev/null)" ]; do
        [ "$waited" -lt "$WAIT_SECONDS" ] || { squeue; fail "the sweep has not ended after $WAIT_SECONDS s"; }
        sleep 2
        waited=$((waited + 2))
    done
    echo "the sweep ended after about $waited s"
    cat "$out/slurm/gather_$gather_id.out"
    check_gathered "$out" "$reference"
    [ ! -e injected ] || fail "the folder name ran as shell code"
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
echo "Slurm sweep: 2 tasks and the gathering job, equal to the direct runs, figures written"
