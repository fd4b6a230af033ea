#!/bin/sh
# The report's partial file with the real program, each case in a fresh
# directory holding an earlier good report, as root and as the unprivileged
# user nobody: what is found at the partial name, locks, another user's files,
# a killed run's leftover. Standard output is /dev/full where the program
# should stop before its first progress line, so that it ends there at the
# latest, right after the partial file is made; the cases that must run make
# short model runs.
program=$(readlink -f "$1")
top=$(mktemp -d)
trap 'chmod -R u+w "$top"; rm -rf "$top" "$user_copy"' EXIT
chmod 755 "$top"
. "$(dirname "$0")/unprivileged.sh"
. "$(dirname "$0")/held_output.sh"
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }
short_run="--subsidies 0.7 --max-iterations 1 --threads 2"

# start CASE [root|user]: a fresh directory with ./debug_out.txt from an earlier run of that user.
start() {
    case="$1 as ${2:-root}"
    dir="$top/$1-${2:-root}"
    runner=""
    [ "${2:-root}" = user ] && runner="$as_user"
    mkdir "$dir" && chmod 777 "$dir" && cd "$dir" || exit 1
    echo "an earlier good report" >debug_out.txt
    [ "${2:-root}" = user ] && chown "$user_uid" debug_out.txt
}
earlier_report_kept() {
    [ "$(cat debug_out.txt)" = "an earlier good report" ] || fail "the earlier report was changed"
}
expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1: $(cat "$top/stderr.txt")"; }
expect_line() { # PATTERN: the one line on standard error
    [ "$(wc -l <"$top/stderr.txt")" -eq 1 ] || fail "expected one line, got: $(cat "$top/stderr.txt")"
    grep -q "$1" "$top/stderr.txt" || fail "expected '$1', got: $(cat "$top/stderr.txt")"
}
run() { $runner "$program" "$@" 2>"$top/stderr.txt"; status=$?; }

# A closed standard output is reopened on /dev/null before the report is
# opened, so progress cannot land in it (standard error: tests/app/program_test.cpp).
start closed-stdout
run $short_run >&-
expect_status 2
grep -q "Processing\|Iteration" debug_out.txt && fail "progress in the report: $(cat debug_out.txt)"
[ "$(grep -c "W2 = " debug_out.txt)" -eq 1 ] || fail "the report lacks its price line: $(cat debug_out.txt)"

for u in $users; do
    # Progress that cannot be written ends the program at once.
    start full-stdout $u
    run >/dev/full
    expect_status 1
    expect_line "^household_model: cannot write progress messages to standard output: No space left on device$"
    earlier_report_kept

    # A second program writing the same report fails at once and leaves the first one's file alone.
    start locked $u
    echo "the first program's line" >debug_out.txt.partial
    chown "$(stat -c %u debug_out.txt)" debug_out.txt.partial
    flock debug_out.txt.partial $runner "$program" >/dev/full 2>"$top/stderr.txt"
    status=$?
    expect_status 1
    expect_line "^household_model: another run is writing the report file ./debug_out.txt.partial$"
    [ "$(cat debug_out.txt.partial)" = "the first program's line" ] || fail "the first program's partial report was changed"
    earlier_report_kept

    # Links, FIFOs and directories at the partial name: refused at once, nothing followed, nothing blocks.
    start linked-partial $u
    echo "someone else's file" >victim.txt
    ln -s victim.txt debug_out.txt.partial
    run >/dev/full
    expect_status 1
    expect_line "debug_out.txt.partial: it is a symbolic link, which is not followed$"
    [ "$(cat victim.txt)" = "someone else's file" ] || fail "the link's target was changed"
    earlier_report_kept

    start fifo-partial $u
    mkfifo debug_out.txt.partial
    timeout 60 $runner "$program" >/dev/full 2>"$top/stderr.txt"
    status=$?
    expect_status 1
    expect_line "debug_out.txt.partial: not a regular file$"
    earlier_report_kept

    # A leftover of this user that no one holds locked, marked as a run's partial file
    # (the sticky bit), is removed and made anew, never written through: here a hard
    # link to a file of the same user's.
    start leftover $u
    echo "precious" >precious.txt
    chown "$(stat -c %u debug_out.txt)" precious.txt
    chmod +t precious.txt
    ln precious.txt debug_out.txt.partial
    run >/dev/full # ends at the first progress line, the new partial file made
    expect_status 1
    [ "$(cat precious.txt)" = "precious" ] || fail "the leftover's other name was changed: $(cat precious.txt)"
    [ -s debug_out.txt.partial ] && fail "the partial file is not a new one: $(cat debug_out.txt.partial)"
    earlier_report_kept

    # One without the mark is no run's leftover (the earlier report that a commit could not put
    # back, say): kept, and refused.
    start unmarked $u
    echo "the report before" >debug_out.txt.partial
    chown "$(stat -c %u debug_out.txt)" debug_out.txt.partial
    run >/dev/full
    expect_status 1
    expect_line "debug_out.txt.partial: it is no partial file a run left unfinished (it may hold the earlier file that a commit could not put back), so it is kept; move it back or away$"
    [ "$(cat debug_out.txt.partial)" = "the report before" ] || fail "the unmarked file was changed"
    earlier_report_kept

    # A killed run's own partial file is taken over by the next run.
    start killed-leftover $u
    $runner sh -c 'echo $$ >pid && exec "$0" "$@"' "$program" $short_run >/dev/null 2>&1 &
    waiter=$!
    until [ -s debug_out.txt.partial ] && [ -s pid ]; do sleep 0.05; done
    kill -KILL "$(cat pid)"
    wait $waiter 2>/dev/null
    rm -f pid
    run $short_run >/dev/null
    expect_status 2
    [ -e debug_out.txt.partial ] && fail "the killed run's partial file was left"
done

if [ "$(id -u)" -eq 0 ] && [ -n "$as_user" ]; then
    # In a shared sticky directory another user's partial file is never taken over:
    # nobody's one refused for root, and root's one for nobody.
    for u in root user; do
        start others-partial $u
        chmod 1777 .
        echo "planted" >debug_out.txt.partial
        chmod 666 debug_out.txt.partial
        if [ $u = root ]; then chown nobody debug_out.txt.partial; fi
        owner=$(stat -c %u debug_out.txt.partial)
        run >/dev/full
        expect_status 1
        expect_line "debug_out.txt.partial: it belongs to another user (uid $owner), so it is kept$"
        [ "$(cat debug_out.txt.partial)" = "planted" ] || fail "the planted partial file was changed"
        earlier_report_kept
    done
else
    echo "skipped another user's partial file: not root"
fi

# A killed run leaves the earlier report and its partial file; the lock dies with it, so the
# next run takes the partial file over. The run is killed while held in its second run (its
# progress past 1000 bytes, one run's being about 600), the first run's lines in the report.
for u in $users; do
    start killed $u
    hold_output progress 1000 || fail "cannot hold the program at a write"
    # The program's own pid, not runuser's: runuser would outlive a signal sent to it.
    $runner sh -c 'echo $$ >pid && exec "$0" --subsidies 0.7,0.7,0.7,0.7 --max-iterations 1' "$program" \
        >progress 2>"$top/stderr.txt" 9<&- &
    waiter=$!
    wait_for 300 grep -q "W2 = " debug_out.txt.partial || fail "no price line in the partial report"
    kill -KILL "$(cat pid)"
    wait $waiter
    status=$?
    release_output progress /dev/null
    wait $drainer
    [ $u = root ] && expect_status 137 # runuser reports the signal its own way
    kill -0 "$(cat pid)" 2>/dev/null && fail "the program is still running"
    earlier_report_kept
    grep -q "W2 = " debug_out.txt.partial || fail "the partial file lost its lines"
    run >/dev/full
    expect_status 1
    [ -s debug_out.txt.partial ] && fail "the killed run's partial file was not taken over"
    earlier_report_kept
done

# A read-only mount, where this machine lets us make one: refused when the arguments are read.
start read-only-mount
mkdir mnt
if unshare -m sh -c 'mount -t tmpfs -o ro,size=64k tmpfs mnt && cd mnt && exec "$0"' "$program" >/dev/full 2>"$top/stderr.txt"; then
    fail "status 0"
elif grep -q "mount" "$top/stderr.txt"; then
    echo "skipped the read-only mount: $(cat "$top/stderr.txt")"
else
    grep -q "^household_model: --report: ./debug_out.txt cannot be written in .: Read-only file system$" "$top/stderr.txt" ||
        fail "got: $(cat "$top/stderr.txt")"
fi

exit $failed
