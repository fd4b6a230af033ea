#!/bin/sh
# The report's cases with the real program, each in a fresh directory holding
# an earlier good report. Every case ends before the solver's arrays are made
# or, under an address-space limit far below their size, at the first of them.
program="$1"
top=$(mktemp -d)
trap 'chmod -R u+w "$top"; rm -rf "$top"' EXIT
chmod 755 "$top"
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }

# start CASE: a fresh directory with ./debug_out.txt from an earlier run.
start() {
    case="$1"
    dir="$top/$case"
    mkdir "$dir" && chmod 777 "$dir" && cd "$dir" || exit 1
    echo "an earlier good report" >debug_out.txt
}
earlier_report_kept() {
    [ "$(cat debug_out.txt)" = "an earlier good report" ] || fail "the earlier report was changed"
}
expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1"; }
expect_one_line() { # FILE PATTERN
    [ "$(wc -l <"$1")" -eq 1 ] || fail "expected one line in $1, got: $(cat "$1")"
    grep -q "$2" "$1" || fail "expected '$2', got: $(cat "$1")"
}
small_memory() { (ulimit -v 30000 && exec "$program" "$@"); } # KiB, below the first of the arrays

# A closed standard output is reopened on /dev/null before the report is
# opened, so progress cannot land in it (standard error: tests/model/program_test.cpp).
start closed-stdout
small_memory >&- 2>stderr.txt
status=$?
expect_status 1
[ -s debug_out.txt.partial ] && fail "the partial report holds: $(cat debug_out.txt.partial)"
expect_one_line stderr.txt "the model's arrays do not fit in memory"
earlier_report_kept

# Progress that cannot be written ends the program at once.
start full-stdout
"$program" >/dev/full 2>stderr.txt
status=$?
expect_status 1
expect_one_line stderr.txt "^household_model: cannot write progress messages to standard output: No space left on device$"
earlier_report_kept

# A second program writing the same report fails at once and leaves the first one's file alone.
start locked
echo "the first program's line" >debug_out.txt.partial
flock debug_out.txt.partial "$program" 2>stderr.txt >/dev/null
status=$?
expect_status 1
expect_one_line stderr.txt "^household_model: another run is writing the report file ./debug_out.txt.partial$"
[ "$(cat debug_out.txt.partial)" = "the first program's line" ] || fail "the first program's partial report was changed"
earlier_report_kept

# Links and FIFOs at the partial name: refused at once, nothing followed, nothing blocks.
start linked-partial
echo "someone else's file" >victim.txt
ln -s victim.txt debug_out.txt.partial
"$program" >/dev/null 2>stderr.txt
status=$?
expect_status 1
expect_one_line stderr.txt "debug_out.txt.partial: it is a symbolic link, which is not followed$"
[ "$(cat victim.txt)" = "someone else's file" ] || fail "the link's target was changed"
earlier_report_kept

start fifo-partial
mkfifo debug_out.txt.partial
timeout 60 "$program" >/dev/null 2>stderr.txt
status=$?
expect_status 1
expect_one_line stderr.txt "debug_out.txt.partial: not a regular file$"
earlier_report_kept

# What ended at once before keeps doing so.
start directory-report
rm debug_out.txt && mkdir debug_out.txt
"$program" >/dev/null 2>stderr.txt
status=$?
expect_status 1
expect_one_line stderr.txt "^household_model: cannot replace report file ./debug_out.txt: Is a directory$"

. "$(dirname "$0")/unprivileged.sh"
if [ -n "$as_user" ]; then
    start read-only-report
    chmod 444 debug_out.txt
    $as_user "$program" >/dev/null 2>stderr.txt
    status=$?
    expect_status 1
    expect_one_line stderr.txt "^household_model: cannot replace report file ./debug_out.txt: Permission denied$"
    [ -e debug_out.txt.partial ] && fail "a partial report was made"
    earlier_report_kept

    start unwritable-directory
    chmod 666 debug_out.txt # the directory, not the file, stops it: the partial file cannot be made
    chmod 555 .
    $as_user "$program" >/dev/null 2>"$top/stderr.txt"
    status=$?
    expect_status 1
    expect_one_line "$top/stderr.txt" "^household_model: cannot open report file ./debug_out.txt.partial: Permission denied$"
    earlier_report_kept
else
    echo "skipped the permission cases: no setpriv to drop root"
fi

# A read-only mount, where this machine lets us make one.
start read-only-mount
mkdir mnt
if unshare -m sh -c "mount -t tmpfs -o ro,size=64k tmpfs mnt && cd mnt && exec \"$program\"" >/dev/null 2>stderr.txt; then
    fail "status 0"
elif grep -q "mount" stderr.txt; then
    echo "skipped the read-only mount: $(cat stderr.txt)"
else
    expect_one_line stderr.txt "^household_model: cannot open report file ./debug_out.txt.partial: Read-only file system$"
fi

exit $failed
