#!/usr/bin/env bash
# A subsidy sweep: one model run per subsidy value, on a Slurm cluster as a job
# array or on this machine several at a time, then one table and the figures.
usage() {
    cat <<'EOF'
Usage: scripts/sweep.sh (--values LIST | --range START STOP STEP) --out DIR
                        [--slurm [--cpus-per-task N] [--sbatch-arg ARG]...] [--cores N]
                        [--resume] [--model PATH] [MODEL OPTIONS...]
       scripts/sweep.sh --gather DIR

  --values LIST        comma-separated subsidy values in [0, 1]
  --range A B STEP     the values A, A+STEP, ... up to B (B included)
  --out DIR            one results folder DIR/VALUE per value, the gathered tables
                       DIR/sweep_moments.csv and DIR/sweep_ge_path.csv, figures in DIR/figures
  --slurm              submit a job array and a gathering job with sbatch
  --cpus-per-task N    threads of each cluster task (default 6)
  --sbatch-arg ARG     passed to both sbatch calls, e.g. --sbatch-arg=--partition=short
  --cores N            cores used on this machine (default: all that this process may use)
  --resume             DIR holds an earlier sweep: run only the values without results
  --model PATH         the model program (default: build it in build/)
  --gather DIR         gather DIR's results again and redraw the figures
Every other argument is passed on to the model (for example --damping 0.5); the sweep
sets --subsidies, --results, --report and --threads itself.
Exit status: 0 every run settled; 2 every run wrote results, some are not an equilibrium;
1 a run wrote no results or gathering failed; 64 bad arguments (nothing run or submitted).
With --slurm: 0 once both jobs are submitted.
EOF
}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set +e

# Peak memory of one model run of one subsidy: "Maximum resident set size (kbytes)"
# of /usr/bin/time -v. Each task asks for it plus MEMORY_MARGIN_PERCENT.
TASK_PEAK_MEMORY_KIB=138700
MEMORY_MARGIN_PERCENT=20
task_memory_mib=$(((TASK_PEAK_MEMORY_KIB * (100 + MEMORY_MARGIN_PERCENT) / 100 + 1023) / 1024))
DEFAULT_CPUS_PER_TASK=6
GATHER_MEMORY_MIB=1024
MAX_VALUES=1000

refuse() {
    echo "sweep.sh: $*" >&2
    exit 64
}

is_number() {
    [[ "$1" =~ ^([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?$ ]]
}

is_count() {
    [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]]
}

# Subsidy values START, START+STEP, ... up to STOP, one per line; rounded to 15
# significant digits so 0.05 steps read 0.15, not 0.15000000000000002.
range_values() {
    awk -v start="$1" -v stop="$2" -v step="$3" -v max="$MAX_VALUES" 'BEGIN {
        if (step <= 0) { print "step"; exit 1 }
        if (stop < start) { print "order"; exit 1 }
        n = int((stop - start) / step + 1e-9) + 1
        if (n > max) { print "count"; exit 1 }
        for (i = 0; i < n; i++) printf "%.15g\n", start + i * step
    }'
}

values=()
model_options=()
out=""
model=""
slurm=0
resume=0
cores=""
cpus_per_task=""
sbatch_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --help) usage; exit 0 ;;
        --gather)
            [ $# -eq 2 ] || refuse "--gather takes one folder and nothing else"
            exec bash "$repo_root/scripts/sweep_gather.sh" "$2" ;;
        --values)
            [ $# -ge 2 ] || refuse "--values needs a comma-separated list"
            [[ -z "$2" || "$2" == ,* || "$2" == *, || "$2" == *,,* ]] && refuse "--values '$2' has an empty entry"
            IFS=, read -r -a listed <<<"$2"
            values+=("${listed[@]}")
            shift 2 ;;
        --range)
            [ $# -ge 4 ] || refuse "--range needs START STOP STEP"
            for number in "$2" "$3" "$4"; do
                is_number "$number" || refuse "--range: '$number' is not a number"
            done
            generated=$(range_values "$2" "$3" "$4")
            case "$generated" in
                step) refuse "--range: the step $4 is not positive" ;;
                order) refuse "--range: STOP $3 is below START $2" ;;
                count) refuse "--range $2 $3 $4 makes more than $MAX_VALUES values" ;;
            esac
            mapfile -t listed <<<"$generated"
            values+=("${listed[@]}")
            shift 4 ;;
        --out) [ $# -ge 2 ] || refuse "--out needs a folder"; out="$2"; shift 2 ;;
        --model) [ $# -ge 2 ] || refuse "--model needs a path"; model="$2"; shift 2 ;;
        --slurm) slurm=1; shift ;;
        --resume) resume=1; shift ;;
        --cores)
            [ $# -ge 2 ] && is_count "$2" || refuse "--cores needs a whole number of at least 1"
            cores="$2"; shift 2 ;;
        --cpus-per-task)
            [ $# -ge 2 ] && is_count "$2" || refuse "--cpus-per-task needs a whole number of at least 1"
            cpus_per_task="$2"; shift 2 ;;
        --sbatch-arg=*) sbatch_args+=("${1#--sbatch-arg=}"); shift ;;
        --sbatch-arg) [ $# -ge 2 ] || refuse "--sbatch-arg needs an argument"; sbatch_args+=("$2"); shift 2 ;;
        --subsidies* | --results* | --report* | --threads*)
            refuse "${1%%=*} is set by the sweep for each run; give the values with --values or --range" ;;
        --version*) refuse "--version is not an option of a model run" ;;
        --) shift; model_options+=("$@"); break ;;
        *) model_options+=("$1"); shift ;;
    esac
done

[ ${#values[@]} -gt 0 ] || refuse "no subsidy values: give --values LIST or --range START STOP STEP"
[ ${#values[@]} -le $MAX_VALUES ] || refuse "more than $MAX_VALUES values"
declare -A seen=()
for value in "${values[@]}"; do
    is_number "$value" && awk -v v="$value" 'BEGIN { exit !(v >= 0 && v <= 1) }' ||
        refuse "subsidy value '$value' is not a number in [0, 1]"
    canonical=$(awk -v v="$value" 'BEGIN { printf "%.17g", v }')
    [ -z "${seen[$canonical]:-}" ] || refuse "subsidy value $value is given twice (as ${seen[$canonical]})"
    seen[$canonical]="$value"
done
[ -n "$out" ] || refuse "no output folder: give --out DIR"
[[ "$out" == /* ]] || out="$PWD/$out"
if [ "$slurm" -eq 1 ]; then
    [ -z "$cores" ] || refuse "--cores is for a sweep on this machine; with --slurm use --cpus-per-task"
    command -v sbatch >/dev/null || refuse "--slurm: sbatch is not on the PATH"
    # A backslash would make sbatch take the log names literally, so every task would share one.
    [[ "$out" != *\\* ]] || refuse "--slurm: the folder --out $out has a backslash, which sbatch's log names cannot hold"
    cpus_per_task="${cpus_per_task:-$DEFAULT_CPUS_PER_TASK}"
else
    [ -z "$cpus_per_task" ] || refuse "--cpus-per-task is for --slurm; on this machine use --cores"
    [ ${#sbatch_args[@]} -eq 0 ] || refuse "--sbatch-arg is for --slurm"
fi
if [ -e "$out" ]; then
    [ -d "$out" ] || refuse "--out $out exists and is not a folder"
    if [ "$resume" -eq 0 ] && [ -n "$(ls -A "$out")" ]; then
        refuse "--out $out already holds files; add --resume to run only the values without results"
    fi
fi

if [ -z "$model" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}"
    build_targets "$repo_root/build" household_model -DHOUSEHOLD_TESTS=OFF >&2 || exit 1
    model="$repo_root/build/household_model"
fi
[ -f "$model" ] && [ -x "$model" ] || refuse "--model $model is not an executable file"
model="$(cd "$(dirname "$model")" && pwd)/$(basename "$model")"

# The model checks its own options and exits 64 on a bad one before computing anything;
# --help then stops a good command line before any run.
check_log=$(mktemp) || exit 1
"$model" "${model_options[@]}" --subsidies "$(IFS=,; echo "${values[*]}")" --help >/dev/null 2>"$check_log" </dev/null
check_status=$?
check_line=$(head -n 1 "$check_log")
rm -f "$check_log"
[ "$check_status" -eq 0 ] || refuse "the model refuses the options '${model_options[*]}': ${check_line:-exit status $check_status}"

# Each argument quoted for the shell, separated by spaces; empty for none.
quoted_words() {
    local word quoted=()
    for word in "$@"; do quoted+=("$(printf '%q' "$word")"); done
    echo "${quoted[*]}"
}

options_record=$(quoted_words "${model_options[@]}")
if [ -f "$out/sweep_options" ] && [ "$(cat "$out/sweep_options")" != "$options_record" ]; then
    refuse "--resume: $out was swept with the model options '$(cat "$out/sweep_options")', not '$options_record'"
fi

# From here on the arguments are good: write the sweep's files.
mkdir -p "$out" || exit 1
out="$(cd "$out" && pwd)"
printf '%s\n' "${values[@]}" >"$out/sweep_values"
printf '%s' "$options_record" >"$out/sweep_options"

# One task, the same on the cluster and here: arguments INDEX THREADS, or the job
# array's index and cpus. Every value and path is quoted for the shell.
{
    echo '#!/bin/bash'
    echo "# One run of the subsidy sweep; written by scripts/sweep.sh."
    echo 'set -u'
    echo "values=($(quoted_words "${values[@]}"))"
    echo "model=$(printf '%q' "$model")"
    echo "options=($options_record)"
    echo "out=$(printf '%q' "$out")"
    cat <<'EOF'
index=${1:-${SLURM_ARRAY_TASK_ID:-}}
threads=${2:-${SLURM_CPUS_PER_TASK:-1}}
[[ "$index" =~ ^[0-9]+$ && "$index" -lt ${#values[@]} ]] || { echo "no task $index" >&2; exit 1; }
[[ "$threads" =~ ^[1-9][0-9]*$ ]] || { echo "bad thread count $threads" >&2; exit 1; }
value=${values[$index]}
dir=$out/$value
mkdir -p "$dir" || exit 1
rm -f "$dir/status"
"$model" "${options[@]}" --subsidies "$value" --results "$dir" --report "$dir/debug_out.txt" \
    --threads "$threads" >"$dir/stdout.txt" 2>"$dir/stderr.txt" </dev/null
status=$?
echo "$status" >"$dir/status.partial" && mv -f "$dir/status.partial" "$dir/status"
exit "$status"
EOF
} >"$out/sweep_task.sh"
chmod +x "$out/sweep_task.sh"

pending=()
for index in "${!values[@]}"; do
    [ -f "$out/${values[$index]}/moments.csv" ] || pending+=("$index")
done
echo "Sweep of ${#values[@]} values into $out: ${#pending[@]} to run."

if [ "$slurm" -eq 1 ]; then
    mkdir -p "$out/slurm" || exit 1
    {
        echo '#!/bin/bash'
        echo "# Gathers the subsidy sweep's results; written by scripts/sweep.sh."
        echo "exec bash $(printf '%q' "$repo_root/scripts/sweep_gather.sh") $(printf '%q' "$out")"
    } >"$out/slurm/gather.sh"
    chmod +x "$out/slurm/gather.sh"
    # sbatch expands %-patterns in the whole log path: a % of the folder's name is written %%.
    log_dir="${out//%/%%}/slurm"
    dependency=()
    array_id=""
    if [ ${#pending[@]} -gt 0 ]; then
        array_id=$(sbatch --parsable --job-name=sweep --array="$(IFS=,; echo "${pending[*]}")" \
            --cpus-per-task="$cpus_per_task" --mem="${task_memory_mib}M" --chdir="$out/slurm" \
            --output="$log_dir/task_%A_%a.out" "${sbatch_args[@]}" "$out/sweep_task.sh") || {
            echo "sweep.sh: sbatch refused the job array" >&2; exit 1; }
        array_id=${array_id%%;*}
        echo "Job array $array_id: ${#pending[@]} tasks, $cpus_per_task cpus and ${task_memory_mib} MiB each."
        dependency=(--dependency="afterany:$array_id")
    fi
    gather_id=$(sbatch --parsable --job-name=sweep-gather "${dependency[@]}" --cpus-per-task=1 \
        --mem="${GATHER_MEMORY_MIB}M" --chdir="$out/slurm" --output="$log_dir/gather_%j.out" \
        "${sbatch_args[@]}" "$out/slurm/gather.sh") || {
        echo "sweep.sh: sbatch refused the gathering job; when the tasks have ended, run" \
            "scripts/sweep.sh --gather $out" >&2; exit 1; }
    gather_id=${gather_id%%;*}
    echo "Gathering job $gather_id${array_id:+ (after job array $array_id)}."
    echo "Results: $out/VALUE per value; table $out/sweep_moments.csv; figures $out/figures/."
    exit 0
fi

# On this machine: as many tasks at once as the cores and the memory allow, each in a
# slot with a fixed share of the cores.
cores="${cores:-$(nproc)}"
available_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
at_once=$((available_mib / task_memory_mib))
[ "$at_once" -le "$cores" ] || at_once=$cores
[ "$at_once" -le ${#pending[@]} ] || at_once=${#pending[@]}
[ "$at_once" -ge 1 ] || at_once=1
slot_threads=()
for ((slot = 0; slot < at_once; slot++)); do
    slot_threads+=($((cores / at_once + (slot < cores % at_once ? 1 : 0))))
done

# Each task in its own process group, so stopping the sweep stops the model runs too.
set -m
declare -A running=()   # pid -> slot
declare -A running_value=()
stop_tasks() {
    local pid
    for pid in "${!running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
    wait
}
trap 'stop_tasks; exit 130' INT
trap 'stop_tasks; exit 143' TERM

free_slots=()
for ((slot = 0; slot < at_once; slot++)); do free_slots+=("$slot"); done
await_one() {
    local pid
    wait -n -p pid "${!running[@]}"
    local status=$?
    echo "  ${running_value[$pid]}: status $status"
    free_slots+=("${running[$pid]}")
    unset "running[$pid]" "running_value[$pid]"
}
[ ${#pending[@]} -eq 0 ] || echo "Running $at_once at a time (threads per run: ${slot_threads[*]})."
for index in "${pending[@]}"; do
    [ ${#free_slots[@]} -gt 0 ] || await_one
    slot=${free_slots[0]}
    free_slots=("${free_slots[@]:1}")
    bash "$out/sweep_task.sh" "$index" "${slot_threads[$slot]}" &
    running[$!]=$slot
    running_value[$!]=${values[$index]}
done
while [ ${#running[@]} -gt 0 ]; do await_one; done
trap - INT TERM

exec bash "$repo_root/scripts/sweep_gather.sh" "$out"
