#!/usr/bin/env bash
# Bad sweeps: each exits 64 with one line on standard error, before any folder
# is made or anything runs; the model itself judges the model options, as each task
# will run them. Then dry runs: the values and the model command of every task,
# with nothing written.
# Usage: sweep_arguments.sh SWEEP MODEL
set -u
sweep="$1"
model="$2"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# A PATH like the usual one without sbatch.
mkdir no_sbatch
for program in /usr/bin/* /usr/sbin/*; do
    [ "${program##*/}" = sbatch ] || ln -sf "$program" no_sbatch/
done
mkdir held && touch held/earlier.txt
touch plain_file
# An earlier sweep of 0.7 and 1 with --max-iterations 2.
mkdir swept && printf '%s' "--max-iterations 2" >swept/sweep_options && printf '0.7\n1\n' >swept/sweep_values
# Parameter files: a good one, one the model refuses, and an earlier sweep made with the good one's
# former content.
printf '[preferences]\ndiscount_factor = 0.8\n' >good.toml
printf '[preferences]\ndiscount_factor = 8\n' >bad.toml
printf '[preferences]\ndiscount_factor = 0.8\0\n' >nul.toml
mkfifo fifo.toml
mkdir swept_parameters && printf '%s' "--parameters good.toml" >swept_parameters/sweep_options &&
    printf '0.7\n' >swept_parameters/sweep_values && printf '[preferences]\ndiscount_factor = 0.7\n' \
    >swept_parameters/sweep_parameters.toml
cp -r swept swept_before
cp -r swept_parameters swept_parameters_before

failures=0
# expected words | arguments (eval'd, so quotes group)
while IFS='|' read -r expected arguments; do
    [ -n "$expected" ] || continue
    path="$PATH"
    case "$arguments" in *--slurm*) path="$work/no_sbatch" ;; esac
    eval "set -- $arguments"
    PATH="$path" bash "$sweep" --model "$model" "$@" >stdout.txt 2>stderr.txt
    status=$?
    if [ "$status" -ne 64 ] || [ "$(wc -l <stderr.txt)" -ne 1 ] || ! grep -q -- "$expected" stderr.txt ||
        [ -s stdout.txt ] || [ -e out ] || [ -e injected ] || ! diff -r swept swept_before >/dev/null ||
        ! diff -r swept_parameters swept_parameters_before >/dev/null; then
        echo "FAILED: sweep.sh $arguments: status $status, stderr: $(cat stderr.txt), stdout: $(cat stdout.txt)"
        failures=$((failures + 1))
        rm -rf out injected
    fi
done <<'EOF_CASES'
no subsidy values|--out out
no output folder|--values 0.7
has an empty entry|--values 0.7,,1 --out out
has an empty entry|--values 0.7, --out out
has an empty entry|--values $'0.7\n\n1' --out out
'1.5' is not a number in \[0, 1\]|--values 0.7,1.5 --out out
'-0.1' is not a number|--values -0.1 --out out
'nan' is not a number|--values nan --out out
'1e400' is not a number|--values 1e400 --out out
is not a number|--values '0.5;touch injected' --out out
is not a number|--values '$(touch injected)' --out out
is given twice|--values 0.5,0.50 --out out
is given twice|--values $'0.5\n0.50' --out out
step 0 is not positive|--range 0 1 0 --out out
below START|--range 1 0 0.1 --out out
'abc' is not a number|--range 0 1 abc --out out
more than 1000 values|--range 0 1 0.0001 --out out
--threads is set by the sweep|--values 0.7 --out out --threads 2
--report is set by the sweep|--values 0.7 --out out --report=x
--report is set by the sweep|--values 0.7 --out out -- --report x
--threads is set by the sweep|--values 0.7 --out out -- --damping 0.5 --threads 3
--results is set by the sweep|--values 0.7 --out out -- --results=elsewhere
--subsidies is set by the sweep|--values 0.7 --out out -- --subsidies 0.1
--help is not an option of a model run|--values 0.7 --out out -- --help
--version is not an option of a model run|--values 0.7 --out out -- --version
--write-parameters is not an option of a model run|--values 0.7 --out out --write-parameters=p.toml
--parameters: missing.toml cannot be read|--values 0.7 --out out --parameters missing.toml
--parameters: /dev/zero cannot be read: not a regular file|--values 0.7 --out out --parameters /dev/zero
--parameters: fifo.toml cannot be read: not a regular file|--values 0.7 --out out --parameters fifo.toml
nul.toml holds a NUL byte, which no parameter file holds|--values 0.7 --out out --parameters nul.toml
--threads-per-run needs a whole number from 1 to 1024|--values 0.7 --out out --threads-per-run 1025
--cpus-per-task needs a whole number from 1 to 1024|--slurm --values 0.7 --out out --cpus-per-task 1025
subsidy value '0.5\\r0.6' is not a number|--values $'0.5\r0.6' --out out
the model refuses the options '--parameters bad.toml': household_model: bad.toml:2: preferences.discount_factor|--values 0.7 --out out --parameters bad.toml
the model refuses|--values 0.7 --out out --set simulation.population=0
the model refuses|--values 0.7 --out out -- --set preferences.sigma=2
is not the parameter file|--resume --values 0.7 --out swept_parameters --parameters good.toml
the model refuses|--values 0.7 --out out --damping 0
the model refuses|--values 0.7 --out out -- --damping 0
the model refuses|--values 0.7 --out out --owner-capital sideways
the model refuses|--values 0.7 --out out --no-such-option
the model refuses|--values 0.7 --out out -- --damping
sbatch is not on the PATH|--slurm --values 0.7 --out out
--runs-at-once is for a sweep on this machine|--slurm --values 0.7 --out out --runs-at-once 2
--cpus-per-task is for --slurm|--values 0.7 --out out --cpus-per-task 2
at most two of --cores|--values 0.7 --out out --cores 4 --runs-at-once 2 --threads-per-run 2
--threads-per-run needs a whole number|--values 0.7 --out out --threads-per-run 0
already holds files|--values 0.7 --out held
holds files but no sweep|--resume --values 0.7 --out held
holds no sweep|--gather held
exists and is not a folder|--values 0.7 --out plain_file
swept with the model options|--resume --values 0.7,1 --out swept --max-iterations 3
also holds the values 1, which this list leaves out|--resume --values 0.7,0.5 --out swept --max-iterations 2
also holds the values 0.7, which this list leaves out|--resume --values 0.70,1 --out swept --max-iterations 2
--panel with a file would have every run write that one file|--values 0.7,1 --out out --panel p.csv.gz
--panel with a file would have every run write that one file|--values 0.7 --out out -- --panel=p.csv.gz
--arrays with a file would have every run write that one file|--values 0.7 --out out --arrays a.h5 --panel
EOF_CASES
[ "$(ls -A held)" = earlier.txt ] || { echo "FAILED: the refused sweep wrote into held/"; failures=$((failures + 1)); }

# A decimal-comma locale, made here so that nothing on the machine changes.
[ -f /usr/share/i18n/locales/de_DE ] ||
    { echo "FAILED: the decimal-comma case needs Debian's locales package (de_DE)"; exit 1; }
mkdir "$work/locales" && localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" 2>/dev/null
[ "$(LOCPATH="$work/locales" LC_ALL=de_DE.UTF-8 awk 'BEGIN { printf "%.1f", 0.5 }')" = "0,5" ] ||
    { echo "FAILED: the de_DE locale made with localedef does not write a decimal comma"; exit 1; }

# Dry runs: expected subsidies | expected threads of every task | arguments (eval'd;
# --locale-de runs the sweep in the decimal-comma locale).
while IFS='|' read -r expected_values expected_threads arguments; do
    [ -n "$expected_values" ] || continue
    environment=()
    if [[ "$arguments" == *" --locale-de"* ]]; then
        environment=(LOCPATH="$work/locales" LC_ALL=de_DE.UTF-8)
        arguments=${arguments/ --locale-de/}
    fi
    eval "set -- $arguments"
    env "${environment[@]}" bash "$sweep" --model "$model" --out "$work/out" --dry-run "$@" >stdout.txt 2>stderr.txt
    status=$?
    listed=$(sed -n 's/.* --subsidies \([^ ]*\) .*/\1/p' stdout.txt | tr '\n' ' ')
    threads=$(sed -n 's/.* --threads \([^ ]*\)$/\1/p' stdout.txt | sort -u | tr '\n' ' ')
    if [ "$status" -ne 0 ] || [ -s stderr.txt ] || [ "$listed" != "$expected_values " ] ||
        [ "$threads" != "$expected_threads " ] || [ -e out ] || ! diff -r swept swept_before >/dev/null; then
        echo "FAILED: sweep.sh --dry-run $arguments: status $status, values '$listed', threads '$threads'," \
            "stderr: $(cat stderr.txt), stdout: $(cat stdout.txt)"
        failures=$((failures + 1))
    fi
done <<EOF_CASES
0.7 0.8 0.9 1|4|--range 0.7 1 0.1 --threads-per-run 4
0 0.1 0.2 0.3|4|--range 0 0.3 0.1 --threads-per-run 4
0 0.3 0.6 0.9|1|--range 0 1 0.3 --runs-at-once 4 --cores 4
0 0.05 0.1 0.15 0.2 0.25|2|--range 0 0.25 0.05 --runs-at-once 6 --threads-per-run 2
0.1 0.2 0.3|3|--values \$'0.1\n0.2\n0.3' --runs-at-once 2 --threads-per-run 3
0.25 0.5 1|2|--values \$'0.25,0.5\n1' --cores 6 --runs-at-once 3
0.25 0.5|3|--values \$'0.25\r\n0.5\r' --cores 6 --runs-at-once 2
0.1 0.2 0.3 0.4|THREADS|--values 0.1,0.2,0.3,0.4 --cores 7
0.1 0.2 0.3 0.4|2|--values 0.1,0.2,0.3,0.4 --cores 7 --threads-per-run 2 --damping 0.5
0.7 0.8 0.9 1|5|--slurm --range 0.7 1 0.1 --cpus-per-task 5
0 0.05 0.1|1|--range 0 0.1 0.05 --runs-at-once 3 --threads-per-run 1 --locale-de
0.7 1 0.5|2|--resume --out $work/swept --values 0.7,1,0.5 --max-iterations 2 --threads-per-run 2
EOF_CASES
# Bare --panel and --arrays go to every task, whose results folder holds them; the
# arrays raise each task's memory request.
bash "$sweep" --model "$model" --out "$work/out" --dry-run --slurm --values 0.7,1 --panel --arrays >stdout.txt 2>stderr.txt
[ "$(grep -c -- "--panel --arrays --subsidies" stdout.txt)" -eq 2 ] && grep -q "and 242 MiB each" stdout.txt ||
    { echo "FAILED: the dry run with --panel --arrays: $(cat stdout.txt stderr.txt)"; failures=$((failures + 1)); }
# Every task reads the sweep's copy of a parameter file, and the --set is passed on.
bash "$sweep" --model "$model" --out "$work/out" --dry-run --values 0.7,1 --threads-per-run 2 \
    --parameters good.toml --set simulation.population=100 >stdout.txt 2>stderr.txt
[ "$(grep -c -- "--parameters $work/out/sweep_parameters.toml --set simulation.population=100 " stdout.txt)" -eq 2 ] &&
    [ ! -e out ] ||
    { echo "FAILED: the dry run's tasks do not read the sweep's copy: $(cat stdout.txt stderr.txt)"; failures=$((failures + 1)); }
echo "every bad sweep refused with status 64 and one line; dry runs list the tasks"
[ "$failures" -eq 0 ]
