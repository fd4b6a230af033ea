#!/usr/bin/env bash
# An experiment of two seed offsets and two reforms submitted to a real single-node
# Slurm cluster by scripts/experiment_slurm.sh, against the same experiment run in one
# process: first with one reform task failing (a stand-in for household_experiment that
# refuses that task), so that the gathering names it and writes nothing; then --resume
# submits that task alone, and the gathered comparison.csv and welfare.csv equal the
# local run's, byte for byte, with the figures drawn. 600 people, each economy settling
# in one solve pass.
# Usage: experiment_slurm.sh SCRIPT HOUSEHOLD_EXPERIMENT
set -u
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
source "$here/slurm_jobs.sh"

write_experiment() {
    printf '[simulation]\npopulation = 600\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\ntax_tolerance = 1e12\n' >base.toml
    cat >experiment.toml <<'END'
[experiment]
seed_offsets = 2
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
}

# failing_experiment WORK EXPERIMENT: WORK/failing_experiment, which is EXPERIMENT but for
# the reform task 3, which it refuses.
failing_experiment() {
    cat >"$1/failing_experiment" <<END
#!/bin/bash
case " \$* " in
*" --phase reform --task 3 "*) echo "planted failure" >&2; exit 1 ;;
esac
exec $(printf '%q' "$2") "\$@"
END
    chmod 755 "$1/failing_experiment"
}

on_cluster() {
    local script="$1" experiment="$2" work="$3" gather_id reform_id
    cd "$work" || exit 1
    failing_experiment "$work" "$experiment"
    bash "$script" experiment.toml --out cluster --experiment "$work/failing_experiment" --cpus-per-task 2 \
        >submit.log 2>&1 || fail "the submission failed: $(cat submit.log)"
    cat submit.log
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\)\.$/\1/p' submit.log)
    [ -n "$gather_id" ] || fail "no gathering job: $(cat submit.log)"
    await_job "$gather_id"
    grep -q "the tasks reform 3 have not ended well" cluster/slurm/gather_"$gather_id".out ||
        fail "the gathering does not name the failed task: $(cat cluster/slurm/gather_"$gather_id".out)"
    [ -e cluster/welfare.csv ] && fail "the gathering wrote the outputs without every task"

    bash "$script" experiment.toml --out cluster --experiment "$experiment" --cpus-per-task 2 --resume \
        >resume.log 2>&1 || fail "the resumed submission failed: $(cat resume.log)"
    cat resume.log
    grep -q "^Baselines job" resume.log && fail "--resume submitted the baselines again, which had ended well"
    reform_id=$(sed -n 's/^Reforms job array \([0-9]*\): tasks 3 of 4,.*/\1/p' resume.log)
    [ -n "$reform_id" ] || fail "--resume did not submit the failed task alone: $(cat resume.log)"
    gather_id=$(sed -n 's/^Gathering job \([0-9]*\)\.$/\1/p' resume.log)
    await_job "$gather_id"
    [ -e cluster/welfare.csv ] || fail "the resumed gathering wrote no outputs: $(tail -n 5 cluster/slurm/*.out)"
    grep -q "re-solved" cluster/slurm/gather_"$gather_id".out && fail "the gathering re-solved what the tasks logged"
    for file in comparison.csv welfare.csv; do
        cmp -s "local/$file" "cluster/$file" || fail "$file differs from the local run's: $(diff "local/$file" "cluster/$file" | head -5)"
    done
    ls cluster/figures/cev_by_group.png >/dev/null || fail "no figures"
}

if [ "${1:-}" = --on-cluster ]; then
    shift
    on_cluster "$@"
    exit
fi

script="$1"
experiment="$2"
work=$(mktemp -d) && chmod 755 "$work" || exit 1
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
(cd "$work" && write_experiment && "$experiment" experiment.toml --out local --threads 2 2>local.txt) ||
    fail "the local run failed: $(tail -3 "$work/local.txt")"
bash "$here/single_node_slurm.sh" "$work/slurm_cluster" bash "$here/experiment_slurm.sh" --on-cluster \
    "$script" "$experiment" "$work"
status=$?
[ "$status" -eq 0 ] || exit "$status"
echo "Slurm experiment: a failed task named and resubmitted alone, the gathered files equal to the local run's"
