#!/bin/sh
# household_estimate under real limits: a small stack (it reads its command line and
# input files on a thread of its own, as the model program does), and an address-space
# limit judged before any evaluation, with the populations counted: the line names
# them, and a limit of the bytes it gives holds the estimation.
estimate=$(readlink -f "$1")
. "$(dirname "$0")/small_estimation.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }
small_estimation 20000 1

# limited CASE SHELL-COMMANDS OUT: the estimation into OUT after the commands, in a shell of its own.
limited() {
    case="$1"
    sh -c "$2 && exec \"\$0\" estimation.toml --out $3 --threads 2" "$estimate" >stdout.txt 2>stderr.txt </dev/null
    status=$?
}
padding=$(printf '%03000d' 0)
for kib in 20 22 32; do
    limited "ulimit -s $kib under a 3 KB environment" "export PADDING=$padding && ulimit -s $kib" "stack$kib"
    [ "$status" -eq 0 ] && [ -s "stack$kib/estimates.csv" ] || fail "status $status: $(cat stderr.txt)"
done

space_line="household_estimate: the address-space limit (ulimit -v) of [0-9]* bytes cannot hold the model: [0-9]* bytes needed ([0-9]* for the value and policy arrays, 59840000 for the populations of 20000 people, "
limited "ulimit -v 100000" "ulimit -v 100000" small
[ "$status" -eq 1 ] && [ "$(wc -l <stderr.txt)" -eq 1 ] && grep -q "^$space_line" stderr.txt ||
    fail "status $status: $(cat stderr.txt)"
[ -e small/estimation.sqlite ] && fail "a log was made"
needed=$(sed 's/.* \([0-9]*\) bytes needed.*/\1/' stderr.txt)
limited "the limit the line asks for" "ulimit -v $(((needed + 1023) / 1024))" asked
[ "$status" -eq 0 ] && [ -s asked/estimates.csv ] || fail "status $status: $(cat stderr.txt)"
exit $failed
