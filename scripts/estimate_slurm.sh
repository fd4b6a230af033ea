#!/usr/bin/env bash
usage() {
    cat <<'END'
Usage: scripts/estimate_slurm.sh FILE --out DIR [--estimate PATH] [--chunks N]
                                 [--cpus-per-task N] [--sbatch-arg ARG]... [--resume]

Submits the estimation of FILE to Slurm as dependent jobs, each phase of household_estimate
on its own: the start (and the covariance runs), the Sobol sample as a job array of N
chunks (with [multistart]), the local searches as a job array (one task each), and a
gathering job that merges the tasks' logs, makes the polish, the covariance runs at the
estimate, the Jacobian (2 x parameters runs) and the profiles, the standard errors and
diagnostics, every output and the figures in DIR/figures.
Each task works on a copy of the log on the node's local disk ($TMPDIR, else /tmp) and
copies it to DIR/logs/ when it ends, also when it fails or runs out of time; a task that
ended well leaves DIR/logs/TASK.done. Prints the job ids and where the results will be,
and returns.

  --estimate PATH     household_estimate (default: built in build/)
  --chunks N          tasks of the Sobol sample (default 4)
  --cpus-per-task N   threads of each task (default 6)
  --sbatch-arg ARG    passed to every sbatch call, e.g. --sbatch-arg=--partition=short
  --resume            DIR holds this estimation: submit only the tasks that have not
                      ended well, each continuing from its own log

Exit status: 0 submitted; 1 sbatch refused a job (nothing stays queued); 64 a bad
command line or estimation (household_estimate's own line), a DIR that holds an
estimation without --resume.
END
}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set +e

# The largest "Maximum resident set size (kbytes)" of household_estimate that
# /usr/bin/time -v reported for the README's example (6000 people), on 15 and on 2
# threads (again on 15 threads with the polish and the profiles: 149 656 KiB, where the
# program before them peaked at 149 228 KiB on the same machine); each task asks for it,
# what its population adds, and a margin (task_memory_request_mib).
TASK_PEAK_MEMORY_KIB=149656

refuse() {
    echo "estimate_slurm.sh: $*" >&2
    exit 64
}

file="" out="" estimate="" chunks=4 cpus_per_task=6 resume=0
sbatch_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --help) usage; exit 0 ;;
    --out=*) out="${1#--out=}"; shift ;;
    --out) [ $# -ge 2 ] || refuse "--out needs a folder"; out="$2"; shift 2 ;;
    --estimate=*) estimate="${1#--estimate=}"; shift ;;
    --estimate) [ $# -ge 2 ] || refuse "--estimate needs a path"; estimate="$2"; shift 2 ;;
    --chunks=*) chunks="${1#--chunks=}"; shift ;;
    --chunks) [ $# -ge 2 ] || refuse "--chunks needs a number"; chunks="$2"; shift 2 ;;
    --cpus-per-task=*) cpus_per_task="${1#--cpus-per-task=}"; shift ;;
    --cpus-per-task) [ $# -ge 2 ] || refuse "--cpus-per-task needs a number"; cpus_per_task="$2"; shift 2 ;;
    --sbatch-arg=*) sbatch_args+=("${1#--sbatch-arg=}"); shift ;;
    --sbatch-arg) [ $# -ge 2 ] || refuse "--sbatch-arg needs an argument"; sbatch_args+=("$2"); shift 2 ;;
    --resume) resume=1; shift ;;
    -*) refuse "unknown option $1 (see --help)" ;;
    *) [ -z "$file" ] || refuse "one estimation file, not also $1"; file="$1"; shift ;;
    esac
done
[ -n "$file" ] || refuse "no estimation file (see --help)"
[ -n "$out" ] || refuse "--out: the output folder is missing"
[[ "$chunks" =~ ^[1-9][0-9]{0,5}$ ]] || refuse "--chunks: expected a whole number from 1, not $chunks"
[[ "$cpus_per_task" =~ ^[1-9][0-9]{0,3}$ ]] && [ "$cpus_per_task" -le "$MAX_THREADS" ] ||
    refuse "--cpus-per-task: expected a whole number from 1 to $MAX_THREADS (the program's most threads), not $cpus_per_task"
command -v sbatch >/dev/null || refuse "sbatch is not on the PATH"
[[ "$out" != *\\* ]] || refuse "the folder --out $out has a backslash, which sbatch's log names cannot hold"
# Absolute paths: the jobs start in DIR/slurm.
estimate=$(program_path "$estimate" household_estimate --estimate) || exit $?
file="$(cd "$(dirname "$file")" 2>/dev/null && pwd)/$(basename "$file")" || refuse "cannot reach $file"

# The folders this script writes in: this user's own (own_folder, is_done: common.sh).
own_folder "$out/logs"
own_folder "$out/slurm"

# household_estimate judges the estimation, the folder and its log as the run will (with
# --resume once the gathering has made DIR's log), and says how many tasks there are.
log_option=()
[ "$resume" -eq 0 ] || { [ ! -e "$out/estimation.sqlite" ] && [ ! -L "$out/estimation.sqlite" ]; } || log_option=(--resume)
sizes=$("$estimate" "$file" --out "$out" --check "${log_option[@]}") || exit $?
sobol_points=$(sed -n 's/^sobol_points=\([0-9]*\) .*/\1/p' <<<"$sizes")
local_searches=$(sed -n 's/.* local_searches=\([0-9]*\).*/\1/p' <<<"$sizes")
population=$(sed -n 's/.* population=\([0-9]*\)$/\1/p' <<<"$sizes")
task_memory_mib=$(task_memory_request_mib "$TASK_PEAK_MEMORY_KIB" "$population" "$ESTIMATE_PERSON_BYTES")
[ "$chunks" -le "$sobol_points" ] || chunks=$sobol_points
if [ "$resume" -eq 0 ]; then
    [ -e "$out/estimation.sqlite" ] || [ -n "$(ls -A "$out/logs" 2>/dev/null)" ] &&
        refuse "--out $out holds an estimation; add --resume to submit what has not ended"
else
    [ -d "$out/logs" ] || refuse "--resume: $out holds no estimation submitted by this script"
    [ -f "$out/slurm/estimation_file" ] && [ ! -L "$out/slurm/estimation_file" ] &&
        [ "$(cat "$out/slurm/estimation_file")" = "$file" ] || refuse "--resume: $out holds the estimation of another file"
    # Every task log there is of this estimation, as the tasks will copy it: not another
    # file's, and not one the estimation file or its targets no longer make.
    task_logs=()
    for name in start $(for ((i = 0; i < chunks; i++)); do echo "sobol_$i"; done) \
        $(for ((k = 1; k <= local_searches; k++)); do echo "local_$k"; done); do
        [ ! -e "$out/logs/$name.sqlite" ] && [ ! -L "$out/logs/$name.sqlite" ] || task_logs+=("$out/logs/$name.sqlite")
    done
    if [ ${#task_logs[@]} -gt 0 ]; then
        "$estimate" "$file" --out "$out" --check "${log_option[@]}" --merge "${task_logs[@]}" >/dev/null || exit $?
    fi
fi
mkdir -p "$out" && { [ -d "$out/logs" ] || mkdir "$out/logs"; } && { [ -d "$out/slurm" ] || mkdir "$out/slurm"; } || exit 1
out="$(cd "$out" && pwd)"
printf '%s' "$file" | write_file "$out/slurm/estimation_file" || exit 1
script_mode=$(umask_mode 777)

# The tasks that have not ended well (all of them the first time).
pending_indexes() { # PREFIX FIRST LAST
    local i list=()
    for ((i = $2; i <= $3; i++)); do is_done "$out/logs/$1_$i.done" || list+=("$i"); done
    (IFS=,; echo "${list[*]}")
}
# (is_done refuses from within $( ): its status says so)
sobol_pending=""
if [ "$sobol_points" -gt 0 ]; then sobol_pending=$(pending_indexes sobol 0 $((chunks - 1))) || exit 64; fi
local_pending=$(pending_indexes local 1 "$local_searches") || exit 64

q() { printf '%q' "$1"; }

# The shell functions both job scripts start with: this user's own markers and logs.
job_functions() { slurm_job_functions estimate; }

# One script for every task: its phase and number come from its arguments and the array index.
{
    echo '#!/bin/bash'
    echo "# A task of the estimation $(q "$file"); written by scripts/estimate_slurm.sh."
    echo "estimate=$(q "$estimate")"
    echo "file=$(q "$file")"
    echo "out=$(q "$out")"
    echo "chunks=$chunks"
    cat <<'END'
phase="$1"
case "$phase" in
start) name=start; arguments=(--phase start) ;;
sobol) name="sobol_$SLURM_ARRAY_TASK_ID"; arguments=(--phase sobol --chunk "$SLURM_ARRAY_TASK_ID/$chunks") ;;
local) name="local_$SLURM_ARRAY_TASK_ID"; arguments=(--phase local --search "$SLURM_ARRAY_TASK_ID") ;;
*) echo "task.sh: no phase $phase" >&2; exit 64 ;;
esac
END
    job_functions
    cat <<'END'
is_done "$out/logs/$name.done" && { echo "$name: ended well before"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/estimate_$name.XXXXXX") || exit 1
# Back to the shared folder as one whole file, under another name first, then renamed
# (the files beside the earlier log removed first): a copy cut short leaves the log there
# as it was, and no file another user put there is read or written through.
copy_back() { # [--done MARKER]
    local status=0
    [ ! -e "$work/estimation.sqlite" ] || copy_log "$work/estimation.sqlite" "$out/logs/$name.sqlite" "$@" || status=$?
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "$name: the task's log stays in $work/estimation.sqlite" >&2
    fi
    return "$status"
}
# A stop (scancel, the time limit) stops the estimation and waits for it, so the log is
# copied only once nothing writes it.
program=""
trap 'if [ -n "$program" ]; then kill -TERM "$program" 2>/dev/null; wait "$program"; fi; copy_back; exit 143' TERM
# Its own log if an earlier try left one, else the start's with the Sobol sample's merged in.
resume=()
if is_there "$out/logs/$name.sqlite"; then
    copy_log "$out/logs/$name.sqlite" "$work/estimation.sqlite" || { status=$?; rm -rf "$work"; exit "$status"; }
    resume=(--resume)
elif [ "$phase" != start ]; then
    copy_log "$out/logs/start.sqlite" "$work/estimation.sqlite" || { status=$?; rm -rf "$work"; exit "$status"; }
    resume=(--resume)
fi
# A local search needs the whole Sobol sample: each chunk's log, copied first (other
# tasks read the same files), merged in (a merge adds only what the log lacks).
if [ "$phase" = local ]; then
    copies=()
    for ((chunk = 0; chunk < chunks; chunk++)); do
        log="$out/logs/sobol_$chunk.sqlite"
        is_there "$log" || continue
        copies+=("$work/sobol_$chunk.sqlite")
        copy_log "$log" "${copies[-1]}" || { status=$?; rm -rf "$work"; exit "$status"; }
    done
    if [ ${#copies[@]} -gt 0 ]; then
        "$estimate" "$file" --out "$work" --merge "${copies[@]}" || { status=$?; rm -rf "$work"; exit "$status"; }
    fi
    for copy in "${copies[@]}"; do rm -f "$copy"; done
fi
"$estimate" "$file" --out "$work" "${resume[@]}" "${arguments[@]}" --threads "${SLURM_CPUS_PER_TASK:-1}" &
program=$!
wait "$program"
status=$?
program=""
if [ "$status" -eq 0 ]; then
    copy_back --done "$out/logs/$name.done" || status=$?
else
    copy_back
fi
echo "$name: household_estimate status $status"
exit "$status"
END
} | write_file "$out/slurm/task.sh" "$script_mode" || exit 1
{
    echo '#!/bin/bash'
    echo "# Gathers the estimation $(q "$file"); written by scripts/estimate_slurm.sh."
    echo "estimate=$(q "$estimate")"
    echo "file=$(q "$file")"
    echo "out=$(q "$out")"
    echo "plot=$(q "$repo_root/scripts/plot_estimation.py")"
    echo "chunks=$chunks"
    echo "local_searches=$local_searches"
    echo "name=gathering"
    job_functions
    cat <<'END'
# The logs of this estimation's tasks, by their names: nothing else in logs/ is read.
logs=()
for log in start $(for ((i = 0; i < chunks; i++)); do echo "sobol_$i"; done) \
    $(for ((k = 1; k <= local_searches; k++)); do echo "local_$k"; done); do
    ! is_there "$out/logs/$log.sqlite" || logs+=("$out/logs/$log.sqlite")
done
# (the start ended well, so its log is whole in its one file)
is_there "$out/estimation.sqlite" || copy_log "$out/logs/start.sqlite" "$out/estimation.sqlite" || exit $?
"$estimate" "$file" --out "$out" --merge "${logs[@]}" || exit $?
# Each task's log is merged once it has ended; no task runs while the gathering does.
"$estimate" "$file" --out "$out" --resume --phase finish --threads "${SLURM_CPUS_PER_TASK:-1}"
status=$?
echo "gathering: household_estimate status $status"
if [ "$status" -eq 0 ] || [ "$status" -eq 2 ]; then
    /usr/bin/python3 "$plot" "$out" --out "$out/figures" || exit 1
fi
exit "$status"
END
} | write_file "$out/slurm/gather.sh" "$script_mode" || exit 1

log_dir="${out//%/%%}/slurm"
chain_program=estimate_slurm.sh
task_options=(--cpus-per-task="$cpus_per_task" --mem="${task_memory_mib}M" --chdir="$out/slurm")
dependency=()
start_id="" sobol_id="" local_id=""
if [ ! -e "$out/logs/start.done" ]; then
    chain_submit "the start job" --job-name=estimate-start "${task_options[@]}" --output="$log_dir/start_%j.out" \
        "${sbatch_args[@]}" "$out/slurm/task.sh" start
    start_id=$submitted_id
    dependency=(--dependency="afterok:$start_id")
fi
if [ -n "$sobol_pending" ]; then
    chain_submit "the Sobol job array" --job-name=estimate-sobol --array="$sobol_pending" "${dependency[@]}" \
        "${task_options[@]}" --output="$log_dir/sobol_%A_%a.out" "${sbatch_args[@]}" "$out/slurm/task.sh" sobol
    sobol_id=$submitted_id
    dependency=(--dependency="afterany:$sobol_id")
fi
if [ -n "$local_pending" ]; then
    chain_submit "the local searches' job array" --job-name=estimate-local --array="$local_pending" \
        "${dependency[@]}" "${task_options[@]}" --output="$log_dir/local_%A_%a.out" "${sbatch_args[@]}" \
        "$out/slurm/task.sh" local
    local_id=$submitted_id
    dependency=(--dependency="afterany:$local_id")
fi
chain_submit "the gathering job" --job-name=estimate-gather "${dependency[@]}" "${task_options[@]}" \
    --output="$log_dir/gather_%j.out" "${sbatch_args[@]}" "$out/slurm/gather.sh"
gather_id=$submitted_id
chain_release
[ -z "$start_id" ] || echo "Start job $start_id."
[ -z "$sobol_id" ] || echo "Sobol job array $sobol_id: tasks $sobol_pending of $chunks."
[ -z "$local_id" ] || echo "Local searches job array $local_id: tasks $local_pending of $local_searches, $cpus_per_task cpus and ${task_memory_mib} MiB each."
echo "Gathering job $gather_id."
echo "Results: $out (estimates.csv, fit.csv, best_parameters.toml, evaluations.csv, summary.csv, diagnostics.csv," \
    "jacobian.csv, covariance.csv, profiles.csv), figures $out/figures/."
exit 0
