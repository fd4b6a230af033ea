#!/usr/bin/env bash
# A subsidy sweep: one model run per subsidy value, on a Slurm cluster as a job
# array or on this machine several at a time, then one table and the figures.
usage() {
    cat <<'EOF'
Usage: scripts/sweep.sh (--values LIST | --range START STOP STEP) --out DIR
                        [--slurm [--cpus-per-task N] [--sbatch-arg ARG]...]
                        [--cores N] [--runs-at-once N] [--threads-per-run N]
                        [--resume] [--dry-run] [--model PATH] [MODEL OPTIONS...] [-- MODEL OPTIONS...]
       scripts/sweep.sh --gather DIR

  --values LIST        subsidy values in [0, 1], separated by commas or newlines
                       (a list from a file: --values "$(cat values.txt)")
  --range A B STEP     the values A, A+STEP, ... up to B (B included)
  --out DIR            one results folder DIR/VALUE per value, the gathered tables
                       DIR/sweep_moments.csv and DIR/sweep_ge_path.csv, figures in DIR/figures
  --slurm              submit a job array and a gathering job with sbatch
  --cpus-per-task N    threads of each cluster task (default 6)
  --sbatch-arg ARG     passed to both sbatch calls, e.g. --sbatch-arg=--partition=short
  --cores N            cores used on this machine (default: all that this process may use)
  --runs-at-once N     model runs at the same time on this machine
  --threads-per-run N  threads of each model run on this machine
                       (give at most two of --cores, --runs-at-once, --threads-per-run)
  --resume             DIR holds an earlier sweep: run only the values without results;
                       the list keeps every earlier value and may add new ones
  --dry-run            check everything, print what would run, change nothing
  --model PATH         the model program (default: build it in build/)
  --gather DIR         gather DIR's results again and redraw the figures
Every other argument, and everything after --, is passed on to the model (for example
--damping 0.5, or --parameters FILE and --set table.key=VALUE) and checked by the model, as
each task will run it, before anything runs or is submitted; the sweep sets --subsidies,
--results, --report and --threads itself. A parameter file given with --parameters is
copied to DIR/sweep_parameters.toml, which every task reads.
Exit status: 0 every run settled; 2 every run wrote results, some are not an equilibrium;
1 a run wrote no results or gathering failed; 64 bad arguments (nothing run or submitted).
With --slurm: 0 once both jobs are submitted; 1 when sbatch refused (nothing left behind).
EOF
}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set +e

# The largest "Maximum resident set size (kbytes)" that /usr/bin/time -v reported for one
# model run of one subsidy (6000 people): the largest seen over the 24 runs of
# bench/task_peak_memory.sh and the README's 21-value sweep. Each task asks for it, what its
# population adds, and a margin (task_memory_request_mib).
TASK_PEAK_MEMORY_KIB=139860
# The same with --arrays, which holds the run's HDF5 file in memory until it is written.
ARRAYS_TASK_PEAK_MEMORY_KIB=206196
DEFAULT_CPUS_PER_TASK=6
GATHER_MEMORY_MIB=1024
MAX_VALUES=1000
# The sweep's own options; the model's that the sweep sets for each run.
SET_BY_THE_SWEEP=(--subsidies --results --report --threads)
# The copy of a --parameters file that every task reads, in the sweep's folder.
PARAMETERS_COPY=sweep_parameters.toml

refuse() {
    echo "sweep.sh: $*" >&2
    exit 64
}

# Numbers are read and written in the C locale whatever the user's (a decimal comma
# would turn 0.05 into 0 and print 0,05).
c_awk() {
    LC_ALL=C awk "$@"
}

is_number() {
    [[ "$1" =~ ^([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?$ ]]
}

is_count() {
    [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]]
}

# Each argument quoted for the shell, separated by spaces; empty for none.
quoted_words() {
    local word quoted=()
    for word in "$@"; do quoted+=("$(printf '%q' "$word")"); done
    echo "${quoted[*]}"
}

# A thread count of one model run: at most the model's own.
is_thread_count() {
    is_count "$1" && [ "$1" -le "$MAX_THREADS" ]
}

# TEXT as a message shows it: control characters written out (a carriage return as \r).
shown() {
    local text=${1//$'\r'/\\r}
    text=${text//$'\t'/\\t}
    printf '%s' "${text//$'\n'/\\n}"
}

# Subsidy values START, START+STEP, ... up to STOP, one per line; rounded to 15
# significant digits so 0.05 steps read 0.15, not 0.15000000000000002.
range_values() {
    c_awk -v start="$1" -v stop="$2" -v step="$3" -v max="$MAX_VALUES" 'BEGIN {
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
dry_run=0
cores=""
runs_at_once=""
threads_per_run=""
cpus_per_task=""
sbatch_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --help) usage; exit 0 ;;
        --gather)
            [ $# -eq 2 ] || refuse "--gather takes one folder and nothing else"
            exec /usr/bin/python3 "$repo_root/scripts/sweep_gather.py" "$2" ;;
        --values)
            [ $# -ge 2 ] || refuse "--values needs a list separated by commas or newlines"
            # Lines that end in a carriage return too (a list written on Windows, whose last
            # line end $(cat FILE) leaves as a carriage return).
            list=${2%$'\r'}
            list=${list//$'\r\n'/,}
            list=${list//$'\n'/,}
            [[ -z "$list" || "$list" == ,* || "$list" == *, || "$list" == *,,* ]] &&
                refuse "--values '$list' has an empty entry (newlines read as commas)"
            IFS=, read -r -a listed <<<"$list"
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
        --dry-run) dry_run=1; shift ;;
        --cores)
            [ $# -ge 2 ] && is_count "$2" || refuse "--cores needs a whole number of at least 1"
            cores="$2"; shift 2 ;;
        --runs-at-once)
            [ $# -ge 2 ] && is_count "$2" || refuse "--runs-at-once needs a whole number of at least 1"
            runs_at_once="$2"; shift 2 ;;
        --threads-per-run)
            [ $# -ge 2 ] && is_thread_count "$2" ||
                refuse "--threads-per-run needs a whole number from 1 to $MAX_THREADS (the model's most threads)"
            threads_per_run="$2"; shift 2 ;;
        --cpus-per-task)
            [ $# -ge 2 ] && is_thread_count "$2" ||
                refuse "--cpus-per-task needs a whole number from 1 to $MAX_THREADS (the model's most threads)"
            cpus_per_task="$2"; shift 2 ;;
        --sbatch-arg=*) sbatch_args+=("${1#--sbatch-arg=}"); shift ;;
        --sbatch-arg) [ $# -ge 2 ] || refuse "--sbatch-arg needs an argument"; sbatch_args+=("$2"); shift 2 ;;
        --) shift; model_options+=("$@"); break ;;
        *) model_options+=("$1"); shift ;;
    esac
done

# The model takes every word that starts with -- as an option (never as a value), so
# these are exactly the options the tasks would hand it twice or that would stop it.
for word in "${model_options[@]}"; do
    name=${word%%=*}
    for reserved in "${SET_BY_THE_SWEEP[@]}"; do
        [ "$name" != "$reserved" ] ||
            refuse "$name is set by the sweep for each run; give the values with --values or --range"
    done
    case "$name" in
        --help | --version | --write-parameters) refuse "$name is not an option of a model run" ;;
    esac
done
# --panel and --arrays without a file put theirs in each value's results folder; with one,
# every run would write that same file.
for ((i = 0; i < ${#model_options[@]}; i++)); do
    word=${model_options[$i]}
    name=${word%%=*}
    [ "$name" = --panel ] || [ "$name" = --arrays ] || continue
    next=${model_options[$((i + 1))]:-}
    if [ "$word" != "$name" ] || { [ $((i + 1)) -lt ${#model_options[@]} ] && [[ "$next" != --* ]]; }; then
        refuse "$name with a file would have every run write that one file; give $name alone, and each value's goes into its folder DIR/VALUE"
    fi
done
task_peak_memory_kib=$TASK_PEAK_MEMORY_KIB
for word in "${model_options[@]}"; do
    [ "$word" = --arrays ] && task_peak_memory_kib=$ARRAYS_TASK_PEAK_MEMORY_KIB
done

# The model options as the tasks get them: a --parameters FILE becomes the copy in
# FOLDER, so every task reads the same file however the original changes.
parameters_file=""
with_parameters_in() {
    local folder="$1" i
    task_options=()
    for ((i = 0; i < ${#model_options[@]}; i++)); do
        case "${model_options[$i]}" in
            --parameters=*) task_options+=("--parameters=$folder/$PARAMETERS_COPY") ;;
            --parameters)
                task_options+=(--parameters)
                if [ $((i + 1)) -lt ${#model_options[@]} ] && [[ "${model_options[$((i + 1))]}" != --* ]]; then
                    task_options+=("$folder/$PARAMETERS_COPY")
                    i=$((i + 1))
                fi ;;
            *) task_options+=("${model_options[$i]}") ;;
        esac
    done
}
for ((i = 0; i < ${#model_options[@]}; i++)); do
    case "${model_options[$i]}" in
        --parameters=*) parameters_file=${model_options[$i]#--parameters=} ;;
        --parameters)
            [ $((i + 1)) -lt ${#model_options[@]} ] && [[ "${model_options[$((i + 1))]}" != --* ]] &&
                parameters_file=${model_options[$((i + 1))]} ;;
    esac
done
if [ -n "$parameters_file" ]; then
    # A regular file, as the model reads one (a FIFO would block, a device has no end).
    [ -e "$parameters_file" ] || refuse "--parameters: $parameters_file cannot be read: No such file or directory"
    [ -f "$parameters_file" ] || refuse "--parameters: $parameters_file cannot be read: not a regular file"
    # A NUL would vanish from the copy the tasks read, which the model would then take: the model judges the file itself.
    if [ "$(head -c 1048577 -- "$parameters_file" 2>/dev/null | tr -d '\000' | wc -c)" != \
        "$(head -c 1048577 -- "$parameters_file" 2>/dev/null | wc -c)" ]; then
        refuse "the model refuses the options '$(quoted_words "${model_options[@]}")': $parameters_file holds a NUL byte, which no parameter file holds"
    fi
    # The dot keeps the file's last line ends; a parameter file is at most 1 MiB, as the model reads it.
    parameters_text=$(head -c 1048577 -- "$parameters_file" 2>/dev/null && echo .) ||
        refuse "--parameters: $parameters_file cannot be read"
    parameters_text=${parameters_text%.}
    [ "$(printf '%s' "$parameters_text" | wc -c)" -le 1048576 ] ||
        refuse "--parameters: $parameters_file is larger than a parameter file can be (1 MiB)"
fi

[ ${#values[@]} -gt 0 ] || refuse "no subsidy values: give --values LIST or --range START STOP STEP"
[ ${#values[@]} -le $MAX_VALUES ] || refuse "more than $MAX_VALUES values"
declare -A seen=()
for value in "${values[@]}"; do
    is_number "$value" && c_awk -v v="$value" 'BEGIN { exit !(v >= 0 && v <= 1) }' ||
        refuse "subsidy value '$(shown "$value")' is not a number in [0, 1]"
    canonical=$(c_awk -v v="$value" 'BEGIN { printf "%.17g", v }')
    [ -z "${seen[$canonical]:-}" ] || refuse "subsidy value $value is given twice (as ${seen[$canonical]})"
    seen[$canonical]="$value"
done
[ -n "$out" ] || refuse "no output folder: give --out DIR"
# Absolute, with . and .. taken away as cd would: the paths the tasks get.
out=$(realpath -m -s -- "$out") || refuse "--out: cannot make an absolute path of $out"
if [ "$slurm" -eq 1 ]; then
    for local_option in cores runs_at_once threads_per_run; do
        [ -z "${!local_option}" ] ||
            refuse "--${local_option//_/-} is for a sweep on this machine; with --slurm use --cpus-per-task"
    done
    command -v sbatch >/dev/null || refuse "--slurm: sbatch is not on the PATH"
    # A backslash would make sbatch take the log names literally, so every task would share one.
    [[ "$out" != *\\* ]] || refuse "--slurm: the folder --out $out has a backslash, which sbatch's log names cannot hold"
    cpus_per_task="${cpus_per_task:-$DEFAULT_CPUS_PER_TASK}"
else
    [ -z "$cpus_per_task" ] || refuse "--cpus-per-task is for --slurm; on this machine use --threads-per-run"
    [ ${#sbatch_args[@]} -eq 0 ] || refuse "--sbatch-arg is for --slurm"
    [ -z "$cores" ] || [ -z "$runs_at_once" ] || [ -z "$threads_per_run" ] ||
        refuse "give at most two of --cores, --runs-at-once and --threads-per-run"
fi

options_record=$(quoted_words "${model_options[@]}")

# An earlier sweep in DIR: only --resume continues it, with the same model options and
# every earlier value.
earlier_values=()
if [ -e "$out" ] || [ -L "$out" ]; then
    [ -d "$out" ] || refuse "--out $out exists and is not a folder"
    if [ -n "$(ls -A "$out")" ]; then
        [ "$resume" -eq 1 ] || refuse "--out $out already holds files; add --resume to run only the values without results"
        [ -f "$out/sweep_values" ] && [ ! -L "$out/sweep_values" ] && [ -f "$out/sweep_options" ] &&
            [ ! -L "$out/sweep_options" ] ||
            refuse "--resume: $out holds files but no sweep (no sweep_values and sweep_options written by scripts/sweep.sh)"
        [ "$(cat "$out/sweep_options")" = "$options_record" ] ||
            refuse "--resume: $out was swept with the model options '$(cat "$out/sweep_options")', not '$options_record'"
        if [ -n "$parameters_file" ]; then
            [ -f "$out/$PARAMETERS_COPY" ] && [ "$(cat "$out/$PARAMETERS_COPY"; echo .)" = "$parameters_text." ] ||
                refuse "--resume: $parameters_file is not the parameter file $out was swept with ($out/$PARAMETERS_COPY)"
        fi
        mapfile -t earlier_values <"$out/sweep_values"
        declare -A listed_now=()
        for value in "${values[@]}"; do listed_now[$value]=1; done
        dropped=()
        for value in "${earlier_values[@]}"; do
            [ -n "${listed_now[$value]:-}" ] || dropped+=("$value")
        done
        [ ${#dropped[@]} -eq 0 ] ||
            refuse "--resume: $out also holds the values ${dropped[*]}, which this list leaves out; a resumed sweep keeps every earlier value"
    fi
fi

model=$(program_path "$model" household_model --model) || exit $?

# One task, the same on the cluster and here: arguments INDEX THREADS, or the job
# array's index and cpus; with --check THREADS, every task's command line is checked
# by the model. Every value and path is quoted for the shell. The model options read
# the parameter file's copy in FOLDER (the sweep's, or the check's).
task_script() {
    with_parameters_in "$1"
    echo '#!/bin/bash'
    echo "# One run of the subsidy sweep; written by scripts/sweep.sh."
    echo 'set -u'
    echo "values=($(quoted_words "${values[@]}"))"
    echo "model=$(printf '%q' "$model")"
    echo "options=($(quoted_words "${task_options[@]}"))"
    echo "out=$(printf '%q' "$out")"
    cat <<'EOF'
# The model's command line of the task INDEX with THREADS threads, in args.
task_arguments() {
    local value=${values[$1]}
    args=("${options[@]}" --subsidies "$value" --results "$out/$value" --report "$out/$value/debug_out.txt"
          --threads "$2")
}

if [ "${1:-}" = --check ]; then
    # The model reads every option before it, and stops at --help: nothing is computed.
    for index in "${!values[@]}"; do
        task_arguments "$index" "$2"
        problem=$("$model" "${args[@]}" --help 2>&1 >/dev/null </dev/null) ||
            { echo "${problem%%$'\n'*}"; exit 1; }
    done
    exit 0
fi

index=${1:-${SLURM_ARRAY_TASK_ID:-}}
threads=${2:-${SLURM_CPUS_PER_TASK:-1}}
[[ "$index" =~ ^[0-9]+$ && "$index" -lt ${#values[@]} ]] || { echo "no task $index" >&2; exit 1; }
[[ "$threads" =~ ^[1-9][0-9]*$ ]] || { echo "bad thread count $threads" >&2; exit 1; }
value=${values[$index]}
dir=$out/$value
mkdir -p "$dir" || exit 1

# The folder's lock, held by this task and by its model (which inherits it) until both
# end: no task opens the logs of a value whose earlier run may still write them.
exec 9<"$dir" || exit 1
if ! flock -n 9; then
    echo "subsidy $value: waiting until the earlier run that holds $dir ends" >&2
    flock 9 || exit 1
fi
if [ -f "$dir/moments.csv" ] && [ -f "$dir/status" ]; then
    echo "subsidy $value: the earlier run has finished it (status $(cat "$dir/status")); nothing to do"
    exit 0
fi

rm -f "$dir/status" "$dir/stdout.txt" "$dir/stderr.txt"
task_arguments "$index" "$threads"
microseconds() { echo "${EPOCHREALTIME//[!0-9]/}"; }
start=$(microseconds)
# The model dies with this task, and this task with whatever started it.
setpriv --pdeathsig TERM -- "$model" "${args[@]}" >"$dir/stdout.txt" 2>"$dir/stderr.txt" </dev/null
status=$?
tenths=$((($(microseconds) - start) / 100000))
# (with the mode the umask gives other outputs, not mktemp's 0600)
status_file=$(mktemp "$dir/.status.XXXXXX") && echo "$status" >"$status_file" &&
    chmod "$(printf '%04o' $((0666 & ~0$(umask))))" "$status_file" && mv -fT "$status_file" "$dir/status"

# A field of the run's moments.csv row, found by the column's name.
result() {
    awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) column = i }
                          NR == 2 && column { print $column }' "$dir/moments.csv"
}
if [ -f "$dir/moments.csv" ] && { [ "$status" -eq 0 ] || [ "$status" -eq 2 ]; }; then
    echo "subsidy $value: model status $status, $(result ended) after $(result iterations) iterations," \
        "$((tenths / 10)).$((tenths % 10)) s on $threads threads"
    wrote_results=1
else
    echo "subsidy $value: model status $status, no results, $((tenths / 10)).$((tenths % 10)) s"
    wrote_results=0
fi
cat "$dir/stderr.txt" >&2
# A run that wrote its results is a task done, whether or not it settled.
[ "$wrote_results" -eq 1 ]
EOF
}

# The population the tasks will run, as the model reads their options (the defaults' when
# the model refuses them: the check below says why), and so the memory each task asks for.
tasks_population() {
    local dir population
    dir=$(mktemp -d) || return 1
    [ -z "$parameters_file" ] || printf '%s' "$parameters_text" >"$dir/$PARAMETERS_COPY"
    with_parameters_in "$dir"
    "$model" "${task_options[@]}" --write-parameters "$dir/in_force.toml" >/dev/null 2>&1 </dev/null &&
        population=$(c_awk '/^\[/ { table = $0 } table == "[simulation]" && $1 == "population" { print $3 }' "$dir/in_force.toml")
    rm -rf "$dir"
    echo "${population:-$MEASURED_POPULATION}"
}
task_memory_mib=$(task_memory_request_mib "$task_peak_memory_kib" "$(tasks_population)")

# A value is finished when its task recorded the model's status beside its results.
pending=()
for index in "${!values[@]}"; do
    [ -f "$out/${values[$index]}/moments.csv" ] && [ -f "$out/${values[$index]}/status" ] || pending+=("$index")
done

# On this machine: how many runs at once, and the threads of each slot.
if [ "$slurm" -eq 0 ]; then
    cores="${cores:-$(nproc)}"
    if [ -z "$runs_at_once" ]; then
        if [ -n "$threads_per_run" ]; then
            runs_at_once=$((cores / threads_per_run))
        else
            available_mib=$(c_awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
            runs_at_once=$((available_mib / task_memory_mib))
            [ "$runs_at_once" -le "$cores" ] || runs_at_once=$cores
        fi
    fi
    [ "$runs_at_once" -le ${#pending[@]} ] || runs_at_once=${#pending[@]}
    [ "$runs_at_once" -ge 1 ] || runs_at_once=1
    slot_threads=()
    for ((slot = 0; slot < runs_at_once; slot++)); do
        if [ -n "$threads_per_run" ]; then
            slot_threads+=("$threads_per_run")
        else
            share=$((cores / runs_at_once + (slot < cores % runs_at_once ? 1 : 0)))
            share=$((share < MAX_THREADS ? share : MAX_THREADS))
            slot_threads+=($((share > 0 ? share : 1)))
        fi
    done
    thread_counts=$(printf '%s\n' "${slot_threads[@]}" | sort -un)
else
    thread_counts=$cpus_per_task
fi

# Every task's command line as the model will get it, before anything is written.
check_dir=$(mktemp -d) || exit 1
[ -z "$parameters_file" ] || printf '%s' "$parameters_text" >"$check_dir/$PARAMETERS_COPY"
task_script "$check_dir" >"$check_dir/sweep_task.sh"
for threads in $thread_counts; do
    problem=$(bash "$check_dir/sweep_task.sh" --check "$threads")
    status=$?
    # The model names the copy it read; the user knows the file by its own name.
    [ -z "$parameters_file" ] || problem=${problem//"$check_dir/$PARAMETERS_COPY"/"$parameters_file"}
    if [ $status -ne 0 ]; then
        rm -rf "$check_dir"
        # The options the user gave, quoted as they were given; none: the task's own command line.
        [ ${#model_options[@]} -eq 0 ] && refuse "the model refuses a task's command line: $problem"
        refuse "the model refuses the options '$(quoted_words "${model_options[@]}")': $problem"
    fi
done
rm -rf "$check_dir"

echo "Sweep of ${#values[@]} values into $out: ${#pending[@]} to run."
if [ "$dry_run" -eq 1 ]; then
    if [ "$slurm" -eq 1 ]; then
        echo "Would submit a job array of ${#pending[@]} tasks with $cpus_per_task cpus and ${task_memory_mib} MiB each, then a gathering job."
    else
        echo "Would run $runs_at_once at a time (threads per run: ${slot_threads[*]})."
    fi
    # Each run gets the threads of the slot it starts in: THREADS when the slots differ.
    threads=$cpus_per_task
    [ "$slurm" -eq 1 ] || [ "$(echo "$thread_counts" | wc -l)" -gt 1 ] || threads=${slot_threads[0]}
    with_parameters_in "$out"
    for index in "${pending[@]}"; do
        value=${values[$index]}
        echo "  $(quoted_words "$model" "${task_options[@]}" --subsidies "$value" --results "$out/$value" \
            --report "$out/$value/debug_out.txt")" "--threads ${threads:-THREADS}"
    done
    exit 0
fi

# From here on the arguments are good: write the sweep's files. A refused submission
# puts back what was there: the folder removed if it is new, else each file as it was.
created_out=0
[ -d "$out" ] || created_out=1
mkdir -p "$out" || exit 1
created_slurm=0
[ -d "$out/slurm" ] || created_slurm=1
sweep_files=("$out/sweep_values" "$out/sweep_options" "$out/$PARAMETERS_COPY" "$out/sweep_task.sh"
             "$out/slurm/gather.sh")
declare -A previous=()
for file in "${sweep_files[@]}"; do
    # The dot keeps the file's last line ends, which $( ) would drop.
    [ -f "$file" ] && previous[$file]="$(cat "$file"; echo .)"
done
undo_files() {
    local file
    if [ "$created_out" -eq 1 ]; then
        rm -rf "$out"
        return
    fi
    for file in "${sweep_files[@]}"; do
        if [ -n "${previous[$file]+set}" ]; then
            printf '%s' "${previous[$file]%.}" | write_file "$file" "$([[ "$file" == *.sh ]] && echo 777 || echo 666)"
        else
            rm -f "$file"
        fi
    done
    [ "$created_slurm" -eq 0 ] || rmdir "$out/slurm" 2>/dev/null
}
printf '%s\n' "${values[@]}" | write_file "$out/sweep_values" &&
    printf '%s' "$options_record" | write_file "$out/sweep_options" &&
    { [ -z "$parameters_file" ] || printf '%s' "$parameters_text" | write_file "$out/$PARAMETERS_COPY"; } &&
    task_script "$out" | write_file "$out/sweep_task.sh" 777 || exit 1

if [ "$slurm" -eq 1 ]; then
    mkdir -p "$out/slurm" &&
        {
            echo '#!/bin/bash'
            echo "# Gathers the subsidy sweep's results; written by scripts/sweep.sh."
            echo "exec /usr/bin/python3 $(printf '%q' "$repo_root/scripts/sweep_gather.py") $(printf '%q' "$out") --job"
        } | write_file "$out/slurm/gather.sh" 777 || { undo_files; exit 1; }
    # sbatch expands %-patterns in the whole log path: a % of the folder's name is written %%.
    log_dir="${out//%/%%}/slurm"
    submitted=()
    refused() {
        [ ${#submitted[@]} -eq 0 ] || scancel "${submitted[@]}" 2>/dev/null
        undo_files
        echo "sweep.sh: $1; nothing was submitted and $out is as it was" >&2
        exit 1
    }
    dependency=()
    array_id=""
    if [ ${#pending[@]} -gt 0 ]; then
        # Held until the gathering job is accepted too, so a refusal leaves no task behind.
        sbatch_submit --hold --job-name=sweep --array="$(IFS=,; echo "${pending[*]}")" \
            --cpus-per-task="$cpus_per_task" --mem="${task_memory_mib}M" --chdir="$out/slurm" \
            --output="$log_dir/task_%A_%a.out" "${sbatch_args[@]}" "$out/sweep_task.sh" ||
            refused "sbatch refused the job array: $sbatch_problem"
        array_id=$submitted_id
        submitted+=("$array_id")
        dependency=(--dependency="afterany:$array_id")
    fi
    sbatch_submit --job-name=sweep-gather "${dependency[@]}" --cpus-per-task=1 \
        --mem="${GATHER_MEMORY_MIB}M" --chdir="$out/slurm" --output="$log_dir/gather_%j.out" \
        "${sbatch_args[@]}" "$out/slurm/gather.sh" ||
        refused "sbatch refused the gathering job: $sbatch_problem"
    gather_id=$submitted_id
    submitted+=("$gather_id")
    if [ -n "$array_id" ]; then
        released=$(scontrol release "$array_id" 2>&1) || refused "scontrol could not release the job array: $released"
        echo "Job array $array_id: ${#pending[@]} tasks, $cpus_per_task cpus and ${task_memory_mib} MiB each."
    fi
    echo "Gathering job $gather_id${array_id:+ (after job array $array_id)}."
    echo "Results: $out/VALUE per value; table $out/sweep_moments.csv; figures $out/figures/."
    exit 0
fi

# Each task in its own process group, so stopping the sweep stops the model runs too;
# each also dies with the sweep when it is killed outright (SIGKILL).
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
for ((slot = 0; slot < runs_at_once; slot++)); do free_slots+=("$slot"); done
await_one() {
    local pid
    wait -n -p pid "${!running[@]}"
    local status=$?
    [ "$status" -le 128 ] || echo "  subsidy ${running_value[$pid]}: the task was ended by signal $((status - 128))"
    free_slots+=("${running[$pid]}")
    unset "running[$pid]" "running_value[$pid]"
}
[ ${#pending[@]} -eq 0 ] || echo "Running $runs_at_once at a time (threads per run: ${slot_threads[*]})."
for index in "${pending[@]}"; do
    [ ${#free_slots[@]} -gt 0 ] || await_one
    slot=${free_slots[0]}
    free_slots=("${free_slots[@]:1}")
    setpriv --pdeathsig TERM -- bash "$out/sweep_task.sh" "$index" "${slot_threads[$slot]}" &
    running[$!]=$slot
    running_value[$!]=${values[$index]}
done
while [ ${#running[@]} -gt 0 ]; do await_one; done
trap - INT TERM

exec /usr/bin/python3 "$repo_root/scripts/sweep_gather.py" "$out"
