#!/bin/sh
# The program under real stack and address-space limits: it either runs or
# ends with its own one line and status 1, never with a signal or the OpenMP
# runtime's line. A run is one short model run, on four threads unless a case says.
program=$(readlink -f "$1")
. "$(dirname "$0")/unprivileged.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir" "$user_copy"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }
short_run="--subsidies 0.7 --max-iterations 1"

# limited CASE SHELL-COMMANDS [THREADS [OPTIONS]]: the short run after the commands (ulimit, export), in a shell of its own.
limited() {
    case="$1"
    rm -f debug_out.txt
    sh -c "$2 && exec \"\$0\" $short_run --threads ${3:-4} ${4:-}" "$program" >stdout.txt 2>stderr.txt </dev/null
    status=$?
}
expect_run() { # the run ends at its cap: status 2 and that one line
    [ "$status" -eq 2 ] || fail "status $status, expected 2: $(cat stderr.txt)"
    [ "$(wc -l <stderr.txt)" -eq 1 ] && grep -q "stopped at the cap of 1 iterations" stderr.txt ||
        fail "expected the cap's line, got: $(cat stderr.txt)"
    [ "$(grep -c "W2 = " debug_out.txt)" -eq 1 ] || fail "no report"
}
expect_refused() { # PATTERN: status 1, that one line, nothing written
    [ "$status" -eq 1 ] || fail "status $status, expected 1: $(cat stderr.txt)"
    [ "$(wc -l <stderr.txt)" -eq 1 ] && grep -q "^household_model: $1" stderr.txt ||
        fail "expected '$1', got: $(cat stderr.txt)"
    [ -s stdout.txt ] && fail "progress was written"
    [ -e debug_out.txt ] || [ -e debug_out.txt.partial ] && fail "a report was made"
}

# Small stacks: the model runs on threads whose stacks the program sets.
# The smallest is 20 KiB: below that the system's dynamic loader itself may fail
# before the program starts. The environment takes its room from the same stack.
padding=$(printf '%03000d' 0)
for kib in 20 32 48; do
    limited "ulimit -s $kib" "ulimit -s $kib"
    expect_run
    limited "ulimit -s $kib under a 3 KB environment" "export PADDING=$padding && ulimit -s $kib"
    expect_run
done
# A stack that the environment names for the solver's threads is checked against their need.
stack_line="OMP_STACKSIZE (or GOMP_STACKSIZE) gives the solver's threads stacks of"
limited "OMP_STACKSIZE=16K" "export OMP_STACKSIZE=16K"
expect_refused "$stack_line 16384 bytes; they need at least 131072 bytes"
limited "GOMP_STACKSIZE=64 and ulimit -s 20" "export PADDING=$padding GOMP_STACKSIZE=64 && ulimit -s 20"
expect_refused "$stack_line 65536 bytes"
limited "OMP_STACKSIZE=128K" "export OMP_STACKSIZE=128K"
expect_run

# The address-space limit must hold the arrays and every thread's stack: checked before any
# thread starts. Far below the arrays, then a few MiB above and below what the program needs.
space_line="the address-space limit (ulimit -v) of [0-9]* bytes cannot hold the model: [0-9]* bytes needed"
limited "ulimit -v 30000" "ulimit -v 30000"
expect_refused "$space_line ([0-9]* for the value and policy arrays, 15552000 for the populations of 6000 people, [0-9]* for the stacks of 4 threads"
# Below the arrays but with room for the program's own thread: the need as a run measures it.
limited "ulimit -v 150000" "ulimit -v 150000"
expect_refused "$space_line"
needed=$(sed 's/.* \([0-9]*\) bytes needed.*/\1/' stderr.txt)
limited "just above the need" "ulimit -v $(((needed + 4194304) / 1024))"
expect_run
limited "just below the need" "ulimit -v $(((needed - 4194304) / 1024))"
expect_refused "$space_line"
# The need grows with the population and does not depend on the limit it is judged against;
# a limit of it (in KiB, rounded up) holds the run. 200,000 people take about 500 MB.
people="--set simulation.population=200000"
limited "200000 people under 100 MB" "ulimit -v 100000" 4 "$people"
expect_refused "$space_line ([0-9]* for the value and policy arrays, 518400000 for the populations of 200000 people"
needed=$(sed 's/.* \([0-9]*\) bytes needed.*/\1/' stderr.txt)
limited "200000 people under 400 MB" "ulimit -v 400000" 4 "$people"
expect_refused "$space_line"
[ "$(sed 's/.* \([0-9]*\) bytes needed.*/\1/' stderr.txt)" = "$needed" ] || fail "the need changed with the limit: $needed, then $(cat stderr.txt)"
limited "200000 people under the limit the line asks for" "ulimit -v $(((needed + 1023) / 1024))" 4 "$people"
expect_run
# Room for the arrays, not for 32 threads of 64 MiB stacks (the OpenMP runtime would fail to start them).
limited "OMP_STACKSIZE=64M and 32 threads in 2 GB" "export OMP_STACKSIZE=64M && ulimit -v 2000000" 32
expect_refused "$space_line .* for the stacks of 32 threads"

# The limit on the user's processes (root is not bound by it) must hold the model's threads.
if [ -n "$as_user" ] && command -v prlimit >/dev/null; then
    chmod 777 "$dir"
    for nproc in 1 5; do
        case="ulimit -u $nproc as the user"
        rm -f debug_out.txt
        $as_user prlimit --nproc=$nproc "$program" $short_run --threads 8 >stdout.txt 2>stderr.txt </dev/null
        status=$?
        expect_refused "the limit on this user's processes (ulimit -u) of $nproc cannot hold the 10 threads of this program"
    done
else
    echo "skipped the process limit: no unprivileged user or no prlimit"
fi
exit $failed
