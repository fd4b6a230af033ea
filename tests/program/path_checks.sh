#!/bin/sh
# The report and results paths, judged when the arguments are read: each bad
# one is refused with status 64, one line naming the option and the usage hint,
# before anything is made, written or computed; as root and as the unprivileged
# user nobody, on real devices, FIFOs, sockets, links and permissions. A path
# that is accepted goes on to the address-space check, which a tiny limit makes
# fail with status 1, so that nothing is written there either. Every run is under
# that limit, so that a path wrongly accepted ends there too, before any output.
program=$(readlink -f "$1")
top=$(mktemp -d)
trap 'rm -rf "$top" "$user_copy"' EXIT
chmod 755 "$top"
. "$(dirname "$0")/unprivileged.sh"
failed=0
fail() { echo "FAIL: $who: $*"; failed=1; }

# The tree every case runs in, made by root, world-writable where a user must write.
w="$top/w"
mkdir "$w" && chmod 777 "$w" && cd "$w" || exit 1
echo earlier >earlier.txt
echo read-only >ro.txt && chmod 444 ro.txt
mkdir dir results && chmod 777 dir results
mkfifo fifo
/usr/bin/python3 -c "import socket; socket.socket(socket.AF_UNIX).bind('sock')"
devices=0
mknod null c 1 3 2>/dev/null && chmod 666 null && devices=1
for target in null fifo dir earlier.txt; do ln -s "$target" "link-$target"; done
ln -s nowhere dangling
ln -s gone/deeper dangling-deep
mkdir results-fifo && mkfifo results-fifo/moments.csv
mkdir shared && chmod 1777 shared # as /tmp
for owner in other nobody root; do ln -s "$w/dir" "shared/by-$owner"; done
ln -s "$w/earlier.txt" shared/file-by-other
echo "open to all" >shared/nobodys.txt && chmod 666 shared/nobodys.txt
echo "open to all" >shared/roots.txt && chmod 666 shared/roots.txt
long=$(printf '%0250d' 0) # a name that fits, but not with .partial
root=0
if [ "$(id -u)" -eq 0 ]; then
    root=1
    chown -h 12345 shared/by-other shared/file-by-other
    chown -h nobody shared/by-nobody
    echo "nobody's" >nobodys.txt && chown nobody nobodys.txt
    chown nobody shared/nobodys.txt
    mkdir user-read-only && chmod 555 user-read-only
fi

snapshot() { find "$w" -printf '%p %y %m %U %s\n' | sort; cat "$w/earlier.txt" "$w/ro.txt"; }

# limited WHO ARGS...: the program as root or as the user, under an address-space limit far below its arrays.
limited() {
    runner=""
    [ "$1" = user ] && runner="$as_user"
    shift
    $runner sh -c 'ulimit -v 30000 && exec "$@"' sh "$program" "$@"
}

# refused WHO PATTERN ARGS...: status 64, the pattern on the first of two lines, nothing changed.
refused() {
    who="$1 $3 $4 $5 $6"
    user="$1"
    pattern="$2"
    shift 2
    before=$(snapshot)
    limited "$user" "$@" >"$top/out.txt" 2>"$top/err.txt" </dev/null
    status=$?
    [ "$status" -eq 64 ] || fail "status $status, expected 64: $(cat "$top/err.txt")"
    [ "$(wc -l <"$top/err.txt")" -eq 2 ] || fail "expected two lines: $(cat "$top/err.txt")"
    head -n 1 "$top/err.txt" | grep -q "^household_model: $pattern" || fail "expected '$pattern', got: $(head -n 1 "$top/err.txt")"
    [ "$(snapshot)" = "$before" ] || fail "the tree changed"
    rm -f "$top/out.txt" "$top/err.txt"
}

# accepted WHO ARGS...: past the path checks; the address-space check ends it, nothing changed.
accepted() {
    who="$1 accepted $2 $3 $4 $5"
    before=$(snapshot)
    limited "$@" >"$top/out.txt" 2>"$top/err.txt" </dev/null
    status=$?
    [ "$status" -eq 1 ] || fail "status $status, expected 1: $(cat "$top/err.txt")"
    grep -q "^household_model: the address-space limit" "$top/err.txt" || fail "got: $(cat "$top/err.txt")"
    [ "$(snapshot)" = "$before" ] || fail "the tree changed"
    rm -f "$top/out.txt" "$top/err.txt"
}

for u in $users; do
    # What is not a regular file is never replaced, nor what a link leads to.
    refused $u "--report: fifo: a FIFO, not a regular file" --report fifo
    refused $u "--report: sock: a socket, not a regular file" --report sock
    refused $u "--report: dir: a directory, not a regular file" --report dir
    refused $u "--report: link-fifo: a symbolic link to a FIFO" --report link-fifo
    refused $u "--report: link-dir: a symbolic link to a directory" --report link-dir
    refused $u "--report: link-null: a symbolic link to a character device" --report link-null
    [ $devices -eq 1 ] && refused $u "--report: null: a character device, not a regular file" --report null
    refused $u "--results: results-fifo/moments.csv: a FIFO, not a regular file" --results results-fifo
    refused $u "--report: dir/ names a directory" --report dir/
    # A link to a regular file in a folder of the kernel's own, where the rename could never be made.
    refused $u "--report: /proc/self/fd/1 cannot be written in /proc/[0-9]*/fd: it is on the proc file system" \
        --report /proc/self/fd/1
    accepted $u --report link-earlier.txt # the link is replaced, not its target
    accepted $u --report dangling

    # A read-only earlier file is kept, whoever runs the program.
    refused $u "--report: ro.txt: read-only for this user (mode 0444)" --report ro.txt
    accepted $u --report new.txt

    # Links in a world-writable sticky directory: only the caller's, root's or the directory owner's are
    # followed (root gives the links their owners).
    if [ $root -eq 1 ]; then
        refused $u "--report: shared/by-other/r.txt: .*shared/by-other: a symbolic link of another user (uid 12345)" \
            --report shared/by-other/r.txt
        refused $u "--results: shared/by-other/new: .*(uid 12345) in the world-writable sticky directory" \
            --results shared/by-other/new
        refused $u "--report: shared/file-by-other: a symbolic link of another user (uid 12345)" \
            --report shared/file-by-other
        accepted $u --report shared/by-root/r.txt
        if [ $u = root ]; then
            refused $u "--results: shared/by-nobody/new: .*(uid 65534)" --results shared/by-nobody/new
        else
            accepted $u --results shared/by-nobody/new # the user's own
        fi
    fi

    # The paths against each other; the results directory may hold the report.
    refused $u "--report: same is where --results makes its directory same" --report same --results same
    refused $u "--report: results/moments.csv is the same file as the results file results/moments.csv" \
        --report results/moments.csv --results results
    refused $u "--report: new/ge_path.csv.partial is the same file as the results file new/ge_path.csv.partial" \
        --report new/ge_path.csv.partial --results new
    refused $u "--report: new/r.txt: the directory new does not exist" --report new/r.txt
    accepted $u --report new/r.txt --results new
    accepted $u --report new/r.txt --results new/deeper

    # Nothing is made through a dangling link or only to go back up; a partial name that cannot be made.
    refused $u "--results: dangling is a symbolic link to nowhere, which does not exist" --results dangling
    refused $u "--results: dangling-deep/x: dangling-deep is a symbolic link to gone/deeper" --results dangling-deep/x
    refused $u "--results: a/../b: a does not exist, so a/.. leads nowhere" --results a/../b
    accepted $u --results dir/../b
    refused $u "--report: $long: the name of its partial file $long.partial is longer than the 255 bytes" --report "$long"

    # The panel and the arrays are judged as the report is, and against it and the results files.
    refused $u "--panel: fifo: a FIFO, not a regular file" --panel fifo
    refused $u "--arrays: link-null: a symbolic link to a character device" --arrays link-null
    refused $u "--panel: ro.txt: read-only for this user (mode 0444)" --panel ro.txt
    refused $u "--arrays: new/a.h5: the directory new does not exist" --arrays new/a.h5
    refused $u "--panel: without a FILE it writes panel.csv.gz in the --results directory" --panel
    refused $u "--panel: results/moments.csv is the same file as the results file results/moments.csv" \
        --panel results/moments.csv --results results
    refused $u "--arrays: r.txt is the same file as the --report file r.txt" --report r.txt --arrays r.txt
    refused $u "--results: results-fifo/moments.csv: a FIFO" --results results-fifo --panel --arrays
    accepted $u --panel link-earlier.txt --arrays dangling # links are replaced, not followed
    accepted $u --results new --panel --arrays
    [ $root -eq 1 ] && refused $u "--panel: shared/file-by-other: a symbolic link of another user (uid 12345)" \
        --panel shared/file-by-other
done

if [ $root -eq 1 ] && [ -n "$as_user" ]; then
    # The mode bits of the caller's class: root does not replace nobody's file, nor nobody root's.
    refused root "--report: nobodys.txt: read-only for this user (mode 0644)" --report nobodys.txt
    refused user "--report: earlier.txt: read-only for this user (mode 0644)" --report earlier.txt
    # In a sticky directory another user's file is kept, even one that its mode lets anyone write,
    # unless the caller owns the directory or is root, as the system renames.
    refused user "--report: shared/roots.txt: it belongs to another user (uid 0) in the sticky directory shared" \
        --report shared/roots.txt
    accepted user --report shared/nobodys.txt
    accepted root --report shared/nobodys.txt
    # Where the user may not write.
    refused user "--report: user-read-only/r.txt cannot be written in user-read-only: Permission denied" \
        --report user-read-only/r.txt
    refused user "--results: user-read-only cannot be written: Permission denied" --results user-read-only
    refused user "--results: user-read-only/new cannot be created in user-read-only: Permission denied" \
        --results user-read-only/new
    refused user "--arrays: user-read-only/a.h5 cannot be written in user-read-only: Permission denied" \
        --arrays user-read-only/a.h5
fi

# The system's own devices, in a private mount namespace whose /dev is a copy: a program
# that replaced them would harm nothing outside it. Standard output is a pipe.
for u in $users; do
    runner=""
    [ $u = user ] && runner="$as_user"
    for device in /dev/null /dev/full /dev/stdout; do
        who="$u --report $device"
        # shellcheck disable=SC2086 # the runner is a command prefix
        result=$(unshare -m sh -c 'mount -t tmpfs -o mode=755 tmpfs /dev &&
            mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 && ln -s /proc/self/fd /dev/fd &&
            ln -s /proc/self/fd/1 /dev/stdout && ln -s /proc/self/fd/2 /dev/stderr || exit 100
            program=$1 device=$2
            shift 2
            "$@" sh -c "ulimit -v 30000 && exec \"\$0\" --report \"\$1\"" "$program" "$device" 2>&1 | cat
            [ -c /dev/null ] && [ -c /dev/full ] && [ -L /dev/stdout ] || echo "a device was replaced"' \
            sh "$program" "$device" $runner 2>&1)
        if [ $? -eq 100 ]; then
            echo "skipped the system's devices: no private mount namespace here ($result)"
            break 2
        fi
        case "$result" in
        "household_model: --report: $device: a "*"Try 'household_model --help'.") ;;
        *) fail "got: $result" ;;
        esac
    done
done

# A results directory the system will not make is refused when the program makes it,
# first of all, with status 64; one made only part of the way is removed again. These
# runs are not under the tiny limit, which would end them before the directory is made;
# a wrongly accepted path runs one short iteration.
made_later() { # PATTERN ARGS...: status 64, the pattern on the first of two lines
    pattern="$1"
    shift
    out=$("$program" --subsidies 0.5 --max-iterations 1 "$@" 2>&1 >/dev/null)
    status=$?
    who="root $*"
    [ $status -eq 64 ] || fail "status $status, expected 64: $out"
    case "$out" in
    *"$pattern"*"Try 'household_model --help'.") ;;
    *) fail "got: $out" ;;
    esac
}
if [ $root -eq 1 ]; then
    # (a folder of the proc file system is known to take none before anything is made)
    made_later "--results: /proc/no/such cannot be created in /proc: it is on the proc file system, where no file can be made" \
        --results /proc/no/such --report "$w/dir/proc.txt"
    [ ! -e "$w/dir/proc.txt" ] || fail "a report was written for a results directory that could not be made"
    mkdir "$top/tiny"
    # Room for one more inode: the first directory is made, the second is not.
    result=$(unshare -m sh -c 'mount -t tmpfs -o nr_inodes=2 tmpfs "$1" || exit 100
        cd "$1" && "$2" --subsidies 0.5 --max-iterations 1 --results a/b --report "$1.txt" 2>&1
        echo status $?; ls -A "$1"' sh "$top/tiny" "$program" 2>&1)
    if [ $? -eq 100 ]; then
        echo "skipped the directory made part of the way: no private mount namespace here ($result)"
    else
        who="root --results a/b on a full file system"
        case "$result" in
        "household_model: --results: cannot make a/b: a/b: No space left on device"*"status 64") ;;
        *) fail "got: $result" ;;
        esac
    fi
fi

exit $failed
