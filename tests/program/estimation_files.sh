#!/bin/sh
# household_estimate and the files of its output folder, as root and as the
# unprivileged user nobody, with files another user (or a link, a FIFO, a lock)
# put there: every file SQLite reads as part of the log (the log, its write-ahead,
# shared-memory and journal files), the logs a merge or a copy reads, the outputs
# and their partial files, and the folder itself are judged before any evaluation,
# refused with one line and status 64, by --check in the same words, and nothing
# there is changed. A log is made whole and renamed in: a start stopped at either
# side of the rename, or two starts at once, leave a folder that exactly one of a
# new run and --resume accepts, as --check says. Each run is the small estimation
# of small_estimation.sh (600 people, one solve pass per evaluation).
program=$(readlink -f "$1")
top=$(mktemp -d)
mounted=""
trap 'for m in $mounted; do umount "$m"; done; chmod -R u+w "$top"; rm -rf "$top" ${user_copy:+"$user_copy"}' EXIT
trap 'exit 1' INT TERM HUP PIPE # the mount is undone whatever ends the test
chmod 755 "$top"
. "$(dirname "$0")/unprivileged.sh"
. "$(dirname "$0")/small_estimation.sh"
estimate="$program" # as root, a copy the user can run too
failed=0
fail() { echo "FAIL: $case: $*"; failed=1; }
cd "$top" || exit 1

small_estimation 600 2

# A finished estimation of each user, copied into each case's folder.
for u in $users; do
    mkdir "finished-$u"
    [ $u = user ] && chown "$user_uid" "finished-$u"
    runner=""
    [ $u = user ] && runner="$as_user"
    $runner "$estimate" estimation.toml --out "finished-$u" --threads 2 >/dev/null 2>finished.txt ||
        { echo "FAIL: the finished estimation as $u: $(cat finished.txt)"; exit 1; }
done

# start CASE USER: DIR, a copy of that user's finished estimation in a folder others may write in (sticky).
start() {
    case="$1 as $2"
    dir="$top/$1-$2"
    runner=""
    [ $2 = user ] && runner="$as_user"
    cp -a "$top/finished-$2" "$dir" && chmod 1777 "$dir" || exit 1
    before=$(cd "$dir" && sha256sum estimation.sqlite estimates.csv fit.csv summary.csv)
}
# plant NAME COMMAND...: COMMAND (with NAME in it) run in DIR as the other user: nobody
# for root's folder, root for nobody's.
plant() {
    if [ "$runner" = "" ]; then (cd "$dir" && $as_user sh -c "$1"); else (cd "$dir" && sh -c "$1"); fi
}
# refused PATTERN ARGS...: status 64 and the one line, before any evaluation, nothing changed; --check says the same.
refused() {
    pattern="$1"
    shift
    $runner "$estimate" estimation.toml --out "$dir" "$@" >/dev/null 2>"$top/stderr.txt"
    status=$?
    [ "$status" -eq 64 ] || fail "status $status, expected 64: $(cat "$top/stderr.txt")"
    [ "$(wc -l <"$top/stderr.txt")" -eq 1 ] && grep -q "^household_estimate: $pattern" "$top/stderr.txt" ||
        fail "expected '$pattern', got: $(cat "$top/stderr.txt")"
    [ "$(cd "$dir" && sha256sum estimation.sqlite estimates.csv fit.csv summary.csv)" = "$before" ] ||
        fail "a file of the estimation was changed"
    $runner "$estimate" estimation.toml --out "$dir" "$@" $check_also --check >/dev/null 2>"$top/check.txt"
    [ $? -eq 64 ] && cmp -s "$top/stderr.txt" "$top/check.txt" || fail "--check says otherwise: '$(cat "$top/check.txt")'"
}

check_also="" # what --check takes besides the run's arguments
side="SQLite would read it as part of the log $top/[^ ]*/estimation.sqlite, so the log is not opened"
echo "the other user's file" >"$top/victim"
for u in $users; do
    if [ -n "$as_user" ]; then
        # Files of the other user beside the log: a write-ahead file would be replayed into it.
        for suffix in -wal -shm -journal; do
            start "other-user$suffix" $u
            plant "echo forged >estimation.sqlite$suffix"
            refused "[^ ]*/estimation.sqlite$suffix: another user's file (uid [0-9]*); $side" --resume
        done
        start other-users-log $u
        rm "$dir/estimation.sqlite"
        plant "cp $top/finished-$u/estimation.sqlite estimation.sqlite"
        before=$(cd "$dir" && sha256sum estimation.sqlite estimates.csv fit.csv summary.csv)
        refused "[^ ]*/estimation.sqlite: another user's file (uid [0-9]*), so it is not opened as a log" --resume
        start other-users-partial $u
        plant "echo forged >fit.csv.partial"
        refused "[^ ]*/fit.csv.partial: it belongs to another user (uid [0-9]*), so it is kept" --resume
        start merge-another-users-log $u
        plant "cp estimation.sqlite foreign.sqlite"
        check_also=--resume # a merge reads the folder's log
        refused "$dir/foreign.sqlite: another user's file (uid [0-9]*), so it is not opened as a log" \
            --merge "$dir/foreign.sqlite"
        check_also=""
    fi
    start wal-link $u
    ln -s "$top/victim" "$dir/estimation.sqlite-wal"
    refused "[^ ]*/estimation.sqlite-wal: a symbolic link, which is not followed; $side" --resume
    start journal-fifo $u
    mkfifo "$dir/estimation.sqlite-journal"
    refused "[^ ]*/estimation.sqlite-journal: a FIFO, not a regular file; $side" --resume
    start read-only-log $u
    chmod 444 "$dir/estimation.sqlite"
    refused "[^ ]*/estimation.sqlite: read-only for this user (mode 0444), so it is kept as it is" --resume
    start read-only-output $u
    chmod 444 "$dir/fit.csv"
    refused "[^ ]*/fit.csv: read-only for this user (mode 0444), so it is kept" --resume
    # A partial output another program holds locked: refused before the work, not after it.
    start locked-partial $u
    : >"$dir/fit.csv.partial"
    [ $u = user ] && chown "$user_uid" "$dir/fit.csv.partial"
    exec 8<"$dir/fit.csv.partial" && flock 8 || exit 1
    refused "[^ ]*/fit.csv.partial: another run is writing it" --resume
    exec 8<&-
    # A new estimation over a log, and --resume where there is none.
    start new-over-a-log $u
    refused "[^ ]*/estimation.sqlite: the folder holds an estimation's log already" --threads 2
    case="resume without a log as $u"
    dir="$top/none-$u"
    mkdir "$dir" && chmod 777 "$dir"
    before=""
    $runner "$estimate" estimation.toml --out "$dir" --resume >/dev/null 2>"$top/stderr.txt"
    [ $? -eq 64 ] && grep -q "no log to resume" "$top/stderr.txt" || fail "$(cat "$top/stderr.txt")"
done
[ "$(cat "$top/victim")" = "the other user's file" ] || echo "FAIL: a planted link was written through"

# A folder that takes no new file: a read-only file system for root (and the user), a mode for the user.
mkdir "$top/ro"
if mount -t tmpfs -o size=4m tmpfs "$top/ro" 2>/dev/null; then
    mounted="$top/ro"
    for u in $users; do
        start read-only-folder $u
        cp -a "$dir" "$top/ro/$u" && mount -o remount,ro "$top/ro" || exit 1
        dir="$top/ro/$u"
        refused "$top/ro/$u: the output folder cannot be written: Read-only file system" --resume
        mount -o remount,rw "$top/ro"
    done
else
    echo "skipped the read-only file system: no tmpfs mount here"
fi
if [ -n "$as_user" ]; then
    start read-only-folder-mode user
    chmod 555 "$dir"
    refused "$dir: the output folder cannot be written: Permission denied" --resume
fi

# A start stopped at either side of the log's rename: exactly one of a new run and --resume
# is accepted (--check agrees), and it finishes.
for point in log-built:new log-placed:resume; do
    case="stopped at ${point%%:*}"
    dir="$top/${point%%:*}"
    HOUSEHOLD_ESTIMATE_STOP_AT=${point%%:*} "$estimate" estimation.toml --out "$dir" --threads 2 >/dev/null 2>&1
    status=$?
    [ "$status" -eq 137 ] || fail "status $status, expected 137 (SIGKILL)"
    [ -s "$dir/estimation.sqlite" ] || [ ! -e "$dir/estimation.sqlite" ] || fail "an empty log was left"
    for option in "" --resume; do
        "$estimate" estimation.toml --out "$dir" $option --check >/dev/null 2>&1
        accepted=$?
        want=64
        { [ "${point#*:}" = new ] && [ -z "$option" ]; } || { [ "${point#*:}" = resume ] && [ -n "$option" ]; } && want=0
        [ "$accepted" -eq "$want" ] || fail "--check ${option:-without --resume}: status $accepted, expected $want"
    done
    [ "${point#*:}" = resume ] && option=--resume || option=""
    "$estimate" estimation.toml --out "$dir" $option --threads 2 >/dev/null 2>"$top/stderr.txt" ||
        fail "the accepted run failed: $(cat "$top/stderr.txt")"
    cmp -s "$dir/estimates.csv" "$top/finished-root/estimates.csv" || fail "its estimates differ from an uninterrupted run's"
done

# Two starts at once on a new folder: one runs, the other is refused with one line.
case="two starts at once"
dir="$top/twice"
"$estimate" estimation.toml --out "$dir" --threads 2 >/dev/null 2>"$top/first.txt" &
first=$!
"$estimate" estimation.toml --out "$dir" --threads 2 >/dev/null 2>"$top/second.txt"
second=$?
wait $first
first=$?
[ "$first.$second" = 0.64 ] || [ "$first.$second" = 64.0 ] ||
    fail "statuses $first and $second: $(cat "$top/first.txt" "$top/second.txt" | grep household_estimate)"
"$estimate" estimation.toml --out "$dir" --resume --check >/dev/null 2>&1 || fail "the folder holds no log to resume"
# The same made certain: the first start paused with its log whole under the partial name;
# a second start is refused at the partial file, and a log put in place meanwhile is never
# replaced by the first one's rename.
case="a start paused before its rename"
dir="$top/paused"
HOUSEHOLD_ESTIMATE_STOP_AT=log-built/pause "$estimate" estimation.toml --out "$dir" --threads 2 >/dev/null 2>"$top/first.txt" &
first=$!
until [ "$(cut -d' ' -f3 "/proc/$first/stat" 2>/dev/null)" = T ]; do sleep 0.05; done
"$estimate" estimation.toml --out "$dir" --threads 2 >/dev/null 2>"$top/second.txt"
[ $? -eq 64 ] && grep -q "another run is writing the log $dir/estimation.sqlite.partial" "$top/second.txt" ||
    fail "the second start: $(cat "$top/second.txt")"
cp "$top/finished-root/estimation.sqlite" "$dir/estimation.sqlite"
kill -CONT $first
wait $first
[ $? -eq 64 ] && grep -q "another estimation made its log in this folder at the same time" "$top/first.txt" ||
    fail "the paused start: $(cat "$top/first.txt")"
cmp -s "$dir/estimation.sqlite" "$top/finished-root/estimation.sqlite" || fail "the log put in place was replaced"
exit $failed
