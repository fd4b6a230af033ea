#!/bin/sh
# The finished files are put in place as one step. A real run writes results
# in one directory and the report in another, each holding an earlier
# program's files; while the run is held at its first progress line, the
# report's directory is made to refuse the renames (immutable for root,
# read-only for the unprivileged user nobody), so that the report's rename,
# the last, fails after the results were renamed: they are put back, and
# every new file stays in its partial file.
program=$(readlink -f "$1")
top=$(mktemp -d)
trap 'chattr -R -i "$top" 2>/dev/null; rm -rf "$top" "$user_copy"' EXIT
chmod 755 "$top"
. "$(dirname "$0")/unprivileged.sh"
. "$(dirname "$0")/held_output.sh"
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }

# start CASE USER: results/ and report/ with the earlier files, owned by that user.
start() {
    case="$1 as $2"
    dir="$top/$1-$2"
    runner=""
    [ "$2" = user ] && runner="$as_user"
    mkdir -p "$dir/results" "$dir/report" && cd "$dir" || exit 1
    for file in results/ge_path.csv results/moments.csv report/r.txt; do echo earlier >"$file"; done
    [ "$2" = user ] && chown -R "$user_uid" "$dir"
}
# run_with PLANT: the program, held at its first progress line (its partial files made),
# PLANT run, then let go.
run_with() {
    hold_output progress 0 || fail "cannot hold the program at a write"
    $runner "$program" --subsidies 0.7,0.7 --max-iterations 1 --threads 2 \
        --results results --report report/r.txt >progress 2>stderr.txt 9<&- &
    waiter=$!
    wait_for 300 test -e report/r.txt.partial || fail "no partial report: $(cat stderr.txt)"
    eval "$1"
    release_output progress /dev/null
    wait $waiter
    status=$?
    wait $drainer
}
earlier_files_kept() {
    for file in results/ge_path.csv results/moments.csv report/r.txt; do
        [ "$(cat "$file")" = earlier ] || fail "$file was changed: $(cat "$file")"
        grep -q "," "$file.partial" 2>/dev/null || grep -q "W2 = " "$file.partial" || fail "$file.partial lost the new lines"
    done
}

for u in $users; do
    start finished $u
    run_with true
    [ "$status" -eq 2 ] || fail "status $status: $(cat stderr.txt)"
    for file in results/ge_path.csv results/moments.csv report/r.txt; do
        [ "$(cat "$file")" = earlier ] && fail "$file was not replaced"
        [ -e "$file.partial" ] && fail "$file.partial was left"
    done

    start failed-rename $u
    if [ $u = root ]; then
        chattr +i report 2>/dev/null && chattr -i report ||
            { echo "skipped the failed rename as root: no immutable directories here"; continue; }
        run_with "chattr +i report"
        chattr -i report
        reason="Operation not permitted"
    else
        run_with "chmod 555 report"
        reason="Permission denied"
    fi
    [ "$status" -eq 1 ] || fail "status $status, expected 1"
    [ "$(wc -l <stderr.txt)" -eq 3 ] || fail "expected each run's cap line and the failure's, got: $(cat stderr.txt)"
    [ "$(tail -n 1 stderr.txt)" = "household_model: cannot rename report file report/r.txt.partial to report/r.txt: $reason; the files renamed before it were put back" ] ||
        fail "got: $(cat stderr.txt)"
    earlier_files_kept
done
exit $failed
