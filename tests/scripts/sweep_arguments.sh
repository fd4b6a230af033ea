#!/usr/bin/env bash
# Bad sweeps: each exits 64 with one line on standard error, before any folder
# is made or anything runs; the model itself judges the model options.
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
mkdir swept && printf '%s' "--max-iterations 2" >swept/sweep_options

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
        [ -s stdout.txt ] || [ -e out ] || [ -e injected ] || [ -e swept/sweep_values ]; then
        echo "FAILED: sweep.sh $arguments: status $status, stderr: $(cat stderr.txt), stdout: $(cat stdout.txt)"
        failures=$((failures + 1))
        rm -rf out injected
    fi
done <<'EOF_CASES'
no subsidy values|--out out
no output folder|--values 0.7
has an empty entry|--values 0.7,,1 --out out
has an empty entry|--values 0.7, --out out
'1.5' is not a number in \[0, 1\]|--values 0.7,1.5 --out out
'-0.1' is not a number|--values -0.1 --out out
'nan' is not a number|--values nan --out out
'1e400' is not a number|--values 1e400 --out out
is not a number|--values '0.5;touch injected' --out out
is not a number|--values '$(touch injected)' --out out
is given twice|--values 0.5,0.50 --out out
step 0 is not positive|--range 0 1 0 --out out
below START|--range 1 0 0.1 --out out
'abc' is not a number|--range 0 1 abc --out out
more than 1000 values|--range 0 1 0.0001 --out out
--threads is set by the sweep|--values 0.7 --out out --threads 2
--report is set by the sweep|--values 0.7 --out out --report=x
the model refuses|--values 0.7 --out out --damping 0
the model refuses|--values 0.7 --out out --owner-capital sideways
the model refuses|--values 0.7 --out out --no-such-option
sbatch is not on the PATH|--slurm --values 0.7 --out out
already holds files|--values 0.7 --out held
exists and is not a folder|--values 0.7 --out plain_file
swept with the model options|--resume --values 0.7 --out swept --max-iterations 3
EOF_CASES
[ "$failures" -eq 0 ] || exit 1
[ "$(ls -A held)" = earlier.txt ] || { echo "FAILED: the refused sweep wrote into held/"; exit 1; }
echo "every bad sweep refused with status 64 and one line"
