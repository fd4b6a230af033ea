#!/bin/sh
# The program's parameter options: a bad file or value is refused with one line
# and status 64 before anything is computed or written; --write-parameters writes
# the set in force through a partial file, replacing a link rather than writing
# through it, and runs nothing.
program="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect_refused LINE ARGS...: status 64, the one line LINE on standard error, nothing written.
expect_refused() {
    line="$1"
    shift
    "$program" "$@" --report report.txt --results results --write-parameters written.toml >stdout.txt 2>stderr.txt </dev/null
    status=$?
    [ "$status" -eq 64 ] || fail "$*: status $status, expected 64"
    [ "$(cat stderr.txt)" = "household_model: $line" ] || fail "$*: standard error is '$(cat stderr.txt)'"
    [ -s stdout.txt ] && fail "$*: wrote to standard output"
    rm -f stdout.txt stderr.txt
    leftovers=$(ls -A | grep -v '\.toml$')
    [ -z "$leftovers" ] || fail "$*: left $leftovers"
    [ -e written.toml ] && fail "$*: wrote the parameter file"
    rm -rf ./report.txt* ./results ./written.toml*
}

printf '[preferences]\ndiscount_factor = 1.5\n' >range.toml
printf '[preferences]\nrisk_aversion = 1.5\n[abilities]\nsd_incorp = "0.35"\n' >type.toml
printf '[retirement]\nsurvival = [0.9, 0.9]\n' >length.toml
printf '[preferences]\nsigma = 2\n' >unknown.toml
printf '[preferences\n' >syntax.toml
expect_refused "range.toml:2: preferences.discount_factor: must be in (0, 1], not 1.5" --parameters range.toml
expect_refused "type.toml:4: abilities.sd_incorp: expected a number, not a string" --parameters type.toml
expect_refused "length.toml:2: retirement.survival: expected an array of 8 numbers, not an array of 2" \
    --parameters length.toml
expect_refused "unknown.toml:2: preferences.sigma: unknown parameter" --parameters unknown.toml
expect_refused "syntax.toml:1: Error while parsing table header: expected ']', saw '\\n'" --parameters syntax.toml
expect_refused "missing.toml: cannot be read: No such file or directory" --parameters missing.toml
expect_refused "--set simulation.population=0: must be from 1 to 10000000, not 0" --set simulation.population=0
expect_refused "--set simulation.population=2.5: expected an integer, not a floating-point number" \
    --set simulation.population=2.5
expect_refused "--set preferences.sigma=2: unknown parameter" --set preferences.sigma=2
# A line end in a value is written out: the refusal stays one line.
expect_refused '--set preferences.discount_factor=0.9\r\n5: not one TOML value: Error while parsing key-value pair: encountered end-of-file' \
    --set "$(printf 'preferences.discount_factor=0.9\r\n5')"
# --set applies after the file, and is judged as given.
printf '[preferences]\ndiscount_factor = 0.9\n' >good.toml
expect_refused "--set preferences.discount_factor=2: must be in (0, 1], not 2" \
    --parameters good.toml --set preferences.discount_factor=2
# A command line checked with --help last is judged as it will run.
"$program" --parameters range.toml --help >stdout.txt 2>stderr.txt
[ $? -eq 64 ] || fail "--help after a bad parameter file"
"$program" --parameters good.toml --set simulation.population=50 --help >stdout.txt 2>stderr.txt
[ $? -eq 0 ] && [ ! -s stderr.txt ] || fail "--help after good parameters"
rm -f stdout.txt stderr.txt

# --write-parameters writes the set in force and nothing else.
"$program" --parameters good.toml --set simulation.population=50 --write-parameters set.toml >stdout.txt 2>stderr.txt
[ $? -eq 0 ] || fail "--write-parameters: status"
[ -s stdout.txt ] || [ -s stderr.txt ] && fail "--write-parameters printed something"
grep -qx "discount_factor = 0.9" set.toml && grep -qx "population = 50" set.toml || fail "--write-parameters: values"
[ -e debug_out.txt ] || [ -e set.toml.partial ] && fail "--write-parameters left other files"
# Written again from what it wrote, it is the same file.
"$program" --parameters set.toml --write-parameters again.toml && cmp -s set.toml again.toml || fail "not a fixed point"

# A link at the path is replaced by the new file; its target is left alone.
echo "the target" >target.txt
ln -s target.txt linked.toml
"$program" --write-parameters linked.toml || fail "--write-parameters over a link: status"
[ -L linked.toml ] && fail "the link was written through, not replaced"
[ "$(cat target.txt)" = "the target" ] || fail "the link's target was changed"
grep -q "^\[preferences\]$" linked.toml || fail "the written file over a link"
# A path that cannot be written is a bad command line, as every output path is: status 64.
mkdir a_directory
"$program" --write-parameters a_directory >stdout.txt 2>stderr.txt
[ $? -eq 64 ] && grep -q "^household_model: --write-parameters: a_directory: a directory, not a regular file" stderr.txt &&
    [ ! -e a_directory.partial ] || fail "--write-parameters to a directory: $(cat stderr.txt)"
exit $failed
