#!/bin/sh
# Every bad command line exits 64 with one line naming the option and a usage
# hint, before anything is computed or written; --help and --version exit 0.
program="$1"
. "$(dirname "$0")/unprivileged.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir" "$user_copy"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect_bad OPTION ARGS...: status 64, two lines on standard error, nothing written.
expect_bad() {
    option="$1"
    shift
    "$program" "$@" >stdout.txt 2>stderr.txt </dev/null
    status=$?
    [ "$status" -eq 64 ] || fail "$*: status $status, expected 64"
    [ "$(wc -l <stderr.txt)" -eq 2 ] || fail "$*: expected two lines on standard error"
    head -n 1 stderr.txt | grep -q "^household_model: $option" || fail "$*: first line does not name $option"
    [ "$(tail -n 1 stderr.txt)" = "Try 'household_model --help'." ] || fail "$*: no usage hint"
    [ -s stdout.txt ] && fail "$*: wrote to standard output"
    rm -f stdout.txt stderr.txt
    leftovers=$(ls -A)
    [ -z "$leftovers" ] || fail "$*: left $leftovers"
    rm -rf ./*
}

expect_bad --damping --damping 0
expect_bad --damping --damping 1.5
expect_bad --damping --damping nan
expect_bad --damping --damping
expect_bad --damping --damping Auto
expect_bad --equilibrium --equilibrium newton
expect_bad --equilibrium --equilibrium
expect_bad --start-prices --start-prices 18000,0.3
expect_bad --start-prices --start-prices 0,0.3,0.01
expect_bad --start-prices --start-prices 18000,0.3,1
expect_bad --start-prices --start-prices=18000,inf,0.01
expect_bad --start-prices --start-prices previous --start-prices previous
expect_bad --subsidies --subsidies 0.7,,0.9
# A long list is shown cut, on one line of a few hundred characters.
long_list="0.7,,$(seq -s, 1 20000 | sed 's/[0-9]*/0.5/g')"
expect_bad --subsidies --subsidies "$long_list"
"$program" --subsidies "$long_list" 2>&1 >/dev/null | head -n 1 | grep -q "^household_model: --subsidies: empty value in '0.7,,0.5,.*\.\.\. (80004 characters) \.\.\..*0.5'$" ||
    fail "the long list is not cut: $("$program" --subsidies "$long_list" 2>&1 | head -c 300)"
[ "$("$program" --subsidies "$long_list" 2>&1 >/dev/null | head -n 1 | wc -c)" -lt 300 ] || fail "the long list's line is longer than 300 characters"
expect_bad --subsidies --subsidies 1e400
expect_bad --subsidies --subsidies 1.5
expect_bad --owner-capital --owner-capital sideways
expect_bad --threads --threads 0
expect_bad --threads --threads 100000
expect_bad --subsidies --subsidies 0x1p-1
expect_bad --subsidies --subsidies 1e-400
expect_bad --damping --damping +0.5
expect_bad --set --set
expect_bad --parameters --parameters a.toml --parameters b.toml
expect_bad --max-iterations --max-iterations 0
expect_bad "unknown option '--sideways'" --sideways
expect_bad "unexpected argument" 0.7

# A results path that is a file, or that the user may not write.
touch "$dir.file"
expect_bad "--results: $dir.file exists and is not a directory" --results "$dir.file"
rm -f "$dir.file"
chmod 755 "$dir"
ro="$dir/read-only"
mkdir "$ro" && chmod 555 "$ro"
if [ -n "$as_user" ]; then
    cd /tmp || exit 1
    $as_user "$program" --results "$ro" --report "$ro/r.txt" >/dev/null 2>"$dir/stderr.txt"
    status=$?
    [ "$status" -eq 64 ] || fail "unwritable results directory: status $status"
    grep -q "^household_model: --results: .* cannot be written: Permission denied$" "$dir/stderr.txt" ||
        fail "unwritable results directory: $(cat "$dir/stderr.txt")"
    $as_user "$program" --results "$ro/new" >/dev/null 2>"$dir/stderr.txt"
    status=$?
    [ "$status" -eq 64 ] || fail "results directory that cannot be created: status $status"
    [ -e "$ro/new" ] && fail "results directory created"
    cd "$dir" || exit 1
    rm -f stderr.txt
else
    echo "skipped the permission cases: no unprivileged user to run them as"
fi
rmdir "$ro"

"$program" --help >stdout.txt 2>stderr.txt
[ $? -eq 0 ] && head -n 1 stdout.txt | grep -q "^Usage: household_model" && [ ! -s stderr.txt ] || fail "--help"
[ "$("$program" --version)" = "household_model 1.0.0" ] || fail "--version"
rm -f stdout.txt stderr.txt
[ -z "$(ls -A)" ] || fail "--help or --version wrote $(ls -A)"
exit $failed
