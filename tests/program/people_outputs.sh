#!/bin/sh
# The panel, the profiles and the arrays of real runs. The example that settles,
# with all three asked for, on two and on five threads: its other outputs are the
# pinned ones byte for byte (the options change nothing else), and the three files
# are the same bytes on both thread counts. Then the files' safety: a panel whose
# partial file another program holds locked stops the run with status 1, a write
# that fails part way (a file-size limit) ends with status 1 and leaves the earlier
# files as they were, and a link at the panel's path is replaced, not written through;
# and the arrays' writer is loaded only when asked for.
#
#   people_outputs.sh PROGRAM EXPECTED_SETTLED_DIR
program=$(readlink -f "$1")
expected=$(readlink -f "$2")
top=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$top"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

settled() { # DIR THREADS: the pinned example's command line with the three outputs
    mkdir "$1" && (cd "$1" && "$program" --subsidies 0.7 --owner-capital own-minus-business --damping 0.5 \
        --results results --report report.txt --threads "$2" --panel --arrays >stdout.txt 2>stderr.txt </dev/null
    echo $? >status.txt)
}
settled "$top/two" 2
settled "$top/five" 5
for file in stdout.txt stderr.txt status.txt report.txt results/ge_path.csv results/moments.csv results/parameters.toml; do
    cmp -s "$expected/$file" "$top/two/$file" || fail "$file differs from the pinned output with the panel and the arrays"
done
for file in panel.csv.gz profiles.csv arrays.h5; do
    [ -s "$top/two/results/$file" ] || fail "no $file"
    cmp -s "$top/two/results/$file" "$top/five/results/$file" || fail "$file differs between two and five threads"
done
rows=$(gzip -dc "$top/two/results/panel.csv.gz" | wc -l)
[ "$rows" -eq 150001 ] || fail "the panel has $rows lines, not a header and 6000 x 16 + 6000 x 9 rows"
[ "$(wc -l <"$top/two/results/profiles.csv")" -eq 28 ] ||
    fail "profiles.csv has not a header and 17 + 1 + 9 + 1 rows"

# Short runs for the files' safety: one iteration, status 2.
short() { "$program" --subsidies 0.7 --max-iterations 1 --threads 2 --report r.txt "$@" >/dev/null 2>err.txt; }

cd "$top" && mkdir locked && cd locked || exit 1
echo earlier >p.csv.gz
: >p.csv.gz.partial
# The holder is the one process that keeps the lock (the subshell becomes sleep), and it
# holds none of this script's output, so that killing it ends it whole.
(exec 8<>p.csv.gz.partial && flock 8 && echo held >held && exec sleep 600) >/dev/null 2>&1 </dev/null &
holder=$!
# Waits for the holder's lock however long a loaded machine takes; a holder that ended
# without it fails the test here instead of as a wrong status below.
until [ -s held ]; do
    kill -0 "$holder" 2>/dev/null || { fail "the lock holder ended before it held the panel's partial file"; break; }
    sleep 0.1
done
short --panel p.csv.gz
status=$?
kill "$holder"
holder=""
[ $status -eq 1 ] || fail "status $status with the panel's partial file locked: $(cat err.txt)"
grep -q "^household_model: another run is writing the panel file p.csv.gz.partial$" err.txt ||
    fail "locked: $(cat err.txt)"
[ "$(cat p.csv.gz)" = earlier ] || fail "the earlier panel was changed while another run wrote it"
[ ! -e r.txt ] || fail "a report was put in place by a run that could not open its panel"

cd "$top" && mkdir limited && cd limited || exit 1
for file in r.txt p.csv.gz a.h5; do echo earlier >"$file"; done
(ulimit -f 2048 && short --panel p.csv.gz --arrays a.h5) # 1 or 2 MiB: the report fits, the panel does not
status=$?
[ $status -eq 1 ] || fail "status $status under a file-size limit: $(cat err.txt)"
grep -q "^household_model: cannot write panel file p.csv.gz.partial: File too large$" err.txt ||
    fail "limited: $(cat err.txt)"
for file in r.txt p.csv.gz a.h5; do [ "$(cat "$file")" = earlier ] || fail "$file was replaced by a run that failed"; done

cd "$top" && mkdir linked && cd linked || exit 1
echo target >target
ln -s target p.csv.gz
short --panel p.csv.gz
status=$?
[ $status -eq 2 ] || fail "status $status with a link at the panel's path: $(cat err.txt)"
[ -f p.csv.gz ] && [ ! -L p.csv.gz ] || fail "the link at the panel's path was not replaced by the panel"
[ "$(cat target)" = target ] || fail "the panel was written through the link"
gzip -t p.csv.gz || fail "the panel is not a whole gzip file"
# The arrays' writer is a module beside the program, loaded only for --arrays: a copy of the
# program without it runs as ever, and with --arrays says so before it makes anything.
cd "$top" && mkdir alone && cd alone || exit 1
cp "$program" household_model
./household_model --subsidies 0.7 --max-iterations 1 --threads 2 --results r --panel >/dev/null 2>err.txt
[ $? -eq 2 ] && [ -s r/panel.csv.gz ] || fail "the program without its arrays module cannot run: $(cat err.txt)"
rm -rf r
./household_model --subsidies 0.7 --max-iterations 1 --results r --arrays >/dev/null 2>err.txt
status=$?
[ $status -eq 1 ] || fail "status $status without the arrays module: $(cat err.txt)"
grep -q "^household_model: cannot write the arrays file r/arrays.h5: its HDF5 writer cannot be loaded: .*libhousehold_arrays.so" \
    err.txt || fail "without the arrays module: $(cat err.txt)"
[ ! -e r ] && [ ! -e debug_out.txt.partial ] || fail "a run without the arrays module made files: $(ls)"
exit $failed
