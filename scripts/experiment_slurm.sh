#!/usr/bin/env bash
usage() {
    cat <<'END'
Usage: scripts/experiment_slurm.sh FILE --out DIR [--experiment PATH] [--cpus-per-task N]
                                   [--sbatch-arg ARG]... [--resume]

Submits the experiment of FILE to Slurm as dependent job arrays, each task a phase of
household_experiment on its own: the baseline of every seed offset (one task each), then
every reform at every offset (one task each: the reform in its equilibrium and at the
baseline's prices, and the baseline re-solved for its re-optimised consumption
equivalents), and a gathering job that merges the tasks' logs, writes comparison.csv and
welfare.csv from them (the noise over the offsets) and draws the figures in DIR/figures.
Each task works on a copy of its log on the node's local disk ($TMPDIR, else /tmp) and
copies it to DIR/logs/ when it ends, also when it fails or runs out of time; a task that
ended well leaves DIR/logs/TASK.done. The gathering names the tasks that have not ended
well and writes nothing then. Prints the job ids and where the results will be, and returns.

  --experiment PATH   household_experiment (default: built in build/)
  --cpus-per-task N   threads of each task (default 6)
  --sbatch-arg ARG    passed to every sbatch call, e.g. --sbatch-arg=--partition=short
  --resume            DIR holds this experiment: submit only the tasks that have not
                      ended well, each continuing from its own log

Exit status: 0 submitted; 1 sbatch refused a job (nothing stays queued); 64 a bad
command line or experiment (household_experiment's own line), a DIR that holds an
experiment without --resume.
END
}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set +e

# The largest "Maximum resident set size (kbytes)" of household_experiment that
# /usr/bin/time -v reported for docs/experiments.md's example (6000 people), on 15 and on
# 2 threads; each task asks for it, what its population and economies add, and a margin
# (task_memory_request_mib).
TASK_PEAK_MEMORY_KIB=168772

refuse() {
    echo "experiment_slurm.sh: $*" >&2
    exit 64
}

file="" out="" experiment="" cpus_per_task=6 resume=0
sbatch_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --help) usage; exit 0 ;;
    --out=*) out="${1#--out=}"; shift ;;
    --out) [ $# -ge 2 ] || refuse "--out needs a folder"; out="$2"; shift 2 ;;
    --experiment=*) experiment="${1#--experiment=}"; shift ;;
    --experiment) [ $# -ge 2 ] || refuse "--experiment needs a path"; experiment="$2"; shift 2 ;;
    --cpus-per-task=*) cpus_per_task="${1#--cpus-per-task=}"; shift ;;
    --cpus-per-task) [ $# -ge 2 ] || refuse "--cpus-per-task needs a number"; cpus_per_task="$2"; shift 2 ;;
    --sbatch-arg=*) sbatch_args+=("${1#--sbatch-arg=}"); shift ;;
    --sbatch-arg) [ $# -ge 2 ] || refuse "--sbatch-arg needs an argument"; sbatch_args+=("$2"); shift 2 ;;
    --resume) resume=1; shift ;;
    -*) refuse "unknown option $1 (see --help)" ;;
    *) [ -z "$file" ] || refuse "one experiment file, not also $1"; file="$1"; shift ;;
    esac
done
[ -n "$file" ] || refuse "no experiment file (see --help)"
[ -n "$out" ] || refuse "--out: the output folder is missing"
[[ "$cpus_per_task" =~ ^[1-9][0-9]{0,3}$ ]] && [ "$cpus_per_task" -le "$MAX_THREADS" ] ||
    refuse "--cpus-per-task: expected a whole number from 1 to $MAX_THREADS (the program's most threads), not $cpus_per_task"
command -v sbatch >/dev/null || refuse "sbatch is not on the PATH"
[[ "$out" != *\\* ]] || refuse "the folder --out $out has a backslash, which sbatch's log names cannot hold"
# Absolute paths: the jobs start in DIR/slurm.
experiment=$(program_path "$experiment" household_experiment --experiment) || exit $?
file="$(cd "$(dirname "$file")" 2>/dev/null && pwd)/$(basename "$file")" || refuse "cannot reach $file"

# The folders this script writes in: this user's own (own_folder, is_done: common.sh).
own_folder "$out/logs"
own_folder "$out/slurm"

# household_experiment judges the experiment, the folder and its log as the run will (with
# --resume once the gathering has made DIR's log), and says how many tasks there are.
log_option=()
[ "$resume" -eq 0 ] || { [ ! -e "$out/experiment.sqlite" ] && [ ! -L "$out/experiment.sqlite" ]; } || log_option=(--resume)
sizes=$("$experiment" "$file" --out "$out" --check "${log_option[@]}") || exit $?
offsets=$(sed -n 's/^seed_offsets=\([0-9]*\) .*/\1/p' <<<"$sizes")
reforms=$(sed -n 's/.* reforms=\([0-9]*\) .*/\1/p' <<<"$sizes")
population=$(sed -n 's/.* population=\([0-9]*\)$/\1/p' <<<"$sizes")
task_memory_mib=$(task_memory_request_mib "$TASK_PEAK_MEMORY_KIB" "$population" \
    $((EXPERIMENT_PERSON_BYTES + offsets * (EXPERIMENT_OFFSET_PERSON_BYTES + reforms * EXPERIMENT_REFORM_PERSON_BYTES))))
# The task logs by their names: nothing else in logs/ is read.
task_names() {
    local i
    for ((i = 0; i < offsets; i++)); do echo "baseline_$i"; done
    for ((i = 0; i < offsets * reforms; i++)); do echo "reform_$i"; done
}
if [ "$resume" -eq 0 ]; then
    [ -e "$out/experiment.sqlite" ] || [ -n "$(ls -A "$out/logs" 2>/dev/null)" ] &&
        refuse "--out $out holds an experiment; add --resume to submit what has not ended"
else
    [ -d "$out/logs" ] || refuse "--resume: $out holds no experiment submitted by this script"
    [ -f "$out/slurm/experiment_file" ] && [ ! -L "$out/slurm/experiment_file" ] &&
        [ "$(cat "$out/slurm/experiment_file")" = "$file" ] || refuse "--resume: $out holds the experiment of another file"
    # Every task log there is of this experiment, as the tasks will copy it.
    task_logs=()
    for name in $(task_names); do
        [ ! -e "$out/logs/$name.sqlite" ] && [ ! -L "$out/logs/$name.sqlite" ] || task_logs+=("$out/logs/$name.sqlite")
    done
    if [ ${#task_logs[@]} -gt 0 ]; then
        "$experiment" "$file" --out "$out" --check "${log_option[@]}" --merge "${task_logs[@]}" >/dev/null || exit $?
    fi
fi
mkdir -p "$out" && { [ -d "$out/logs" ] || mkdir "$out/logs"; } && { [ -d "$out/slurm" ] || mkdir "$out/slurm"; } || exit 1
out="$(cd "$out" && pwd)"
printf '%s' "$file" | write_file "$out/slurm/experiment_file" || exit 1
script_mode=$(umask_mode 777)

# The tasks that have not ended well (all of them the first time).
pending_indexes() { # PREFIX FIRST LAST
    local i list=()
    for ((i = $2; i <= $3; i++)); do is_done "$out/logs/$1_$i.done" || list+=("$i"); done
    (IFS=,; echo "${list[*]}")
}
# (is_done refuses from within $( ): its status says so)
baseline_pending=$(pending_indexes baseline 0 $((offsets - 1))) || exit 64
reform_pending=$(pending_indexes reform 0 $((offsets * reforms - 1))) || exit 64

q() { printf '%q' "$1"; }

# One script for every task: its phase comes from its argument, its number from the array index.
{
    echo '#!/bin/bash'
    echo "# A task of the experiment $(q "$file"); written by scripts/experiment_slurm.sh."
    echo "experiment=$(q "$experiment")"
    echo "file=$(q "$file")"
    echo "out=$(q "$out")"
    echo "reforms=$reforms"
    cat <<'END'
phase="$1"
task="$SLURM_ARRAY_TASK_ID"
case "$phase" in
baseline | reform) ;;
*) echo "task.sh: no phase $phase" >&2; exit 64 ;;
esac
[[ "$task" =~ ^[0-9]+$ ]] || { echo "task.sh: not an array task: $task" >&2; exit 64; }
name="${phase}_$task"
END
    slurm_job_functions experiment
    cat <<'END'
is_done "$out/logs/$name.done" && { echo "$name: ended well before"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/experiment_$name.XXXXXX") || exit 1
# Back to the shared folder as one whole file, under another name first, then renamed
# (the files beside the earlier log removed first): a copy cut short leaves the log there
# as it was, and no file another user put there is read or written through.
copy_back() { # [--done MARKER]
    local status=0
    [ ! -e "$work/experiment.sqlite" ] || copy_log "$work/experiment.sqlite" "$out/logs/$name.sqlite" "$@" || status=$?
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "$name: the task's log stays in $work/experiment.sqlite" >&2
    fi
    return "$status"
}
# A stop (scancel, the time limit) stops the experiment and waits for it, so the log is
# copied only once nothing writes it.
program=""
trap 'if [ -n "$program" ]; then kill -TERM "$program" 2>/dev/null; wait "$program"; fi; copy_back; exit 143' TERM
# Its own log if an earlier try left one; a reform's else its offset's baseline's.
resume=()
if is_there "$out/logs/$name.sqlite"; then
    copy_log "$out/logs/$name.sqlite" "$work/experiment.sqlite" || { status=$?; rm -rf "$work"; exit "$status"; }
    resume=(--resume)
elif [ "$phase" = reform ]; then
    baseline="baseline_$((task / reforms))"
    is_done "$out/logs/$baseline.done" || { echo "$name: $baseline has not ended well" >&2; rm -rf "$work"; exit 1; }
    copy_log "$out/logs/$baseline.sqlite" "$work/experiment.sqlite" || { status=$?; rm -rf "$work"; exit "$status"; }
    resume=(--resume)
fi
"$experiment" "$file" --out "$work" "${resume[@]}" --phase "$phase" --task "$task" \
    --threads "${SLURM_CPUS_PER_TASK:-1}" &
program=$!
wait "$program"
status=$?
program=""
if [ "$status" -eq 0 ]; then
    copy_back --done "$out/logs/$name.done" || status=$?
else
    copy_back
fi
echo "$name: household_experiment status $status"
exit "$status"
END
} | write_file "$out/slurm/task.sh" "$script_mode" || exit 1
{
    echo '#!/bin/bash'
    echo "# Gathers the experiment $(q "$file"); written by scripts/experiment_slurm.sh."
    echo "experiment=$(q "$experiment")"
    echo "file=$(q "$file")"
    echo "out=$(q "$out")"
    echo "offsets=$offsets"
    echo "reforms=$reforms"
    echo "plot=$(q "$repo_root/scripts/plot_experiment.py")"
    echo "name=gathering"
    slurm_job_functions experiment
    cat <<'END'
# Every task must have ended well: the gathering names those that have not, and writes nothing.
missing=() logs=()
for ((i = 0; i < offsets; i++)); do is_done "$out/logs/baseline_$i.done" || missing+=("baseline $i"); done
for ((i = 0; i < offsets * reforms; i++)); do is_done "$out/logs/reform_$i.done" || missing+=("reform $i"); done
if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    echo "gathering: the tasks ${list%, } have not ended well; resubmit them with --resume"
    exit 1
fi
for ((i = 0; i < offsets; i++)); do logs+=("$out/logs/baseline_$i.sqlite"); done
for ((i = 0; i < offsets * reforms; i++)); do logs+=("$out/logs/reform_$i.sqlite"); done
# (the baseline of the first offset ended well, so its log is whole in its one file)
is_there "$out/experiment.sqlite" || copy_log "$out/logs/baseline_0.sqlite" "$out/experiment.sqlite" || exit $?
"$experiment" "$file" --out "$out" --merge "${logs[@]}" || exit $?
# Every economy and re-solve is in the log now: the gathering replays them and writes the files.
"$experiment" "$file" --out "$out" --resume --threads "${SLURM_CPUS_PER_TASK:-1}"
status=$?
echo "gathering: household_experiment status $status"
if [ "$status" -eq 0 ] || [ "$status" -eq 2 ]; then
    /usr/bin/python3 "$plot" "$out" --out "$out/figures" || exit 1
fi
exit "$status"
END
} | write_file "$out/slurm/gather.sh" "$script_mode" || exit 1

log_dir="${out//%/%%}/slurm"
chain_program=experiment_slurm.sh
task_options=(--cpus-per-task="$cpus_per_task" --mem="${task_memory_mib}M" --chdir="$out/slurm")
dependency=()
baseline_id="" reform_id=""
if [ -n "$baseline_pending" ]; then
    chain_submit "the baselines' job array" --job-name=experiment-baseline --array="$baseline_pending" \
        "${task_options[@]}" --output="$log_dir/baseline_%A_%a.out" "${sbatch_args[@]}" "$out/slurm/task.sh" baseline
    baseline_id=$submitted_id
    dependency=(--dependency="afterany:$baseline_id")
fi
if [ -n "$reform_pending" ]; then
    chain_submit "the reforms' job array" --job-name=experiment-reform --array="$reform_pending" "${dependency[@]}" \
        "${task_options[@]}" --output="$log_dir/reform_%A_%a.out" "${sbatch_args[@]}" "$out/slurm/task.sh" reform
    reform_id=$submitted_id
    dependency=(--dependency="afterany:$reform_id")
fi
chain_submit "the gathering job" --job-name=experiment-gather "${dependency[@]}" "${task_options[@]}" \
    --output="$log_dir/gather_%j.out" "${sbatch_args[@]}" "$out/slurm/gather.sh"
gather_id=$submitted_id
chain_release
[ -z "$baseline_id" ] || echo "Baselines job array $baseline_id: tasks $baseline_pending of $offsets seed offsets."
[ -z "$reform_id" ] || echo "Reforms job array $reform_id: tasks $reform_pending of $((offsets * reforms)), $cpus_per_task cpus and ${task_memory_mib} MiB each."
echo "Gathering job $gather_id."
echo "Results: $out (comparison.csv, welfare.csv), figures $out/figures/."
exit 0
