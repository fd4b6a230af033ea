#!/bin/sh
# The example that settles (subsidy 0.7, net-lending owner capital) with every
# equilibrium method: each settles, and on prices within the tolerances of
# those of the fixed step 1/2. The adaptive step is the fixed step 1/2 as long
# as none of its rules fires, as here: the same report, progress and iterations
# byte for byte. The accelerated update gives the same output byte for byte on
# another thread count.
program="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run NAME OPTION...: one run into NAME/, which must settle with status 0.
run() {
    name="$1"
    shift
    "$program" --subsidies 0.7 --owner-capital own-minus-business --results "$name" --report "$name.report" \
        "$@" >"$name.stdout" 2>"$name.stderr"
    status=$?
    [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$name.stderr")"
    ended=$(tail -n 1 "$name/moments.csv" | cut -d, -f8)
    [ "$ended" = settled ] || fail "$name: ended $ended"
}

run damped --damping 0.5
run auto --damping auto
run anderson --equilibrium anderson --damping 0.5
run anderson_3 --equilibrium anderson --damping 0.5 --threads 3

# The last prices in force: wage, interest rate and tax rate (columns 9 to 11).
prices() { tail -n 1 "$1/moments.csv" | cut -d, -f9-11; }
[ "$(prices damped)" = "18224.806513595675,0.32759223511872604,0.0079865701193972908" ] ||
    fail "the fixed step 1/2 settled at $(prices damped)"
for name in auto anderson; do
    echo "$(prices damped),$(prices "$name")" | awk -F, '{
        if (!($1 - $4 <= 21 && $4 - $1 <= 21 && $2 - $5 <= 0.00021699999272823333 && $5 - $2 <= 0.00021699999272823333 &&
              $3 - $6 <= 0.0001 && $6 - $3 <= 0.0001)) exit 1 }' ||
        fail "$name settled at $(prices "$name"), not within the tolerances of $(prices damped)"
done

# While no rule fires the adaptive step is the fixed step 1/2: the iterations and
# moments (columns 7 to 18 of the path, 7 to 42 of the moments) are the same, every step 1/2.
cmp -s damped.report auto.report && cmp -s damped.stdout auto.stdout &&
    [ "$(cut -d, -f7-18 damped/ge_path.csv)" = "$(cut -d, -f7-18 auto/ge_path.csv)" ] &&
    [ "$(cut -d, -f7-42 damped/moments.csv)" = "$(cut -d, -f7-42 auto/moments.csv)" ] &&
    [ "$(tail -n +2 auto/ge_path.csv | cut -d, -f19,24 | sort -u)" = "auto,0.5" ] ||
    fail "the adaptive step differs from the fixed step 1/2"
cmp -s anderson.report anderson_3.report || fail "the report of anderson differs on 3 threads"
for file in ge_path.csv moments.csv; do
    cmp -s "anderson/$file" "anderson_3/$file" || fail "anderson/$file differs on 3 threads"
done
grep -q ',accelerated,[0-9a-f]*$' anderson/ge_path.csv || fail "the accelerated update was never used"
exit $failed
