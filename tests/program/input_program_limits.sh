#!/bin/sh
# The programs that read an input file (household_estimate, household_experiment) under
# real limits: they read their command line and file on a thread of their own, so a small
# `ulimit -s` under a 3 KB environment holds --check; and a limit on the user's processes
# that cannot hold the threads of the run is said up front, one line and status 1, with no
# log made, instead of the OpenMP runtime's line after the work has begun.
#
#   input_program_limits.sh PROGRAM estimation|experiment
program=$(readlink -f "$1")
kind="$2"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/unprivileged.sh"
. "$here/small_estimation.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir" "$user_copy"' EXIT
cd "$dir" || exit 1
chmod 777 "$dir"
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }

case "$kind" in
estimation)
    small_estimation 600 1
    file=estimation.toml log=estimation.sqlite name=household_estimate ;;
experiment)
    printf '[simulation]\npopulation = 600\n' >base.toml
    printf '[baseline]\nparameters = "base.toml"\n[[reform]]\nname = "free college"\nsubsidy = 1.0\n' >experiment.toml
    file=experiment.toml log=experiment.sqlite name=household_experiment ;;
*) echo "usage: input_program_limits.sh PROGRAM estimation|experiment" >&2; exit 64 ;;
esac
chmod 644 ./*.toml ./*.csv 2>/dev/null

padding=$(printf '%03000d' 0)
for kib in 20 32; do
    case="ulimit -s $kib under a 3 KB environment"
    sh -c "export PADDING=$padding && ulimit -s $kib && exec \"\$0\" $file --out checked --check" "$program" \
        >stdout.txt 2>stderr.txt </dev/null
    status=$?
    [ "$status" -eq 0 ] && [ -s stdout.txt ] || fail "status $status: $(cat stderr.txt)"
done

if [ -n "$as_user" ] && command -v prlimit >/dev/null; then
    for nproc in 1 5; do
        case="ulimit -u $nproc as the user"
        rm -rf out
        $as_user prlimit --nproc=$nproc "$program" $file --out out --threads 8 >stdout.txt 2>stderr.txt </dev/null
        status=$?
        [ "$status" -eq 1 ] && [ "$(wc -l <stderr.txt)" -eq 1 ] &&
            grep -q "^$name: the limit on this user's processes (ulimit -u) of $nproc cannot hold the 10 threads of this program" stderr.txt ||
            fail "status $status: $(cat stderr.txt)"
        [ -e "out/$log" ] && fail "a log was made"
    done
else
    echo "skipped the process limit: no unprivileged user or no prlimit"
fi
exit $failed
