#!/bin/sh
# The whole program run in an empty temporary directory, compared byte for byte
# with stored output that was checked against an independent implementation of
# the same model.
#
#   pinned_output.sh PROGRAM EXPECTED_DIR FILE... [-- ARGUMENT...]
#
# Each FILE is a path in the run's directory (stdout.txt, stderr.txt and
# status.txt hold the program's standard output and error and its exit status)
# and in EXPECTED_DIR; the ARGUMENTs after -- go to the program.
program="$1"
expected="$2"
shift 2
files=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    files="$files $1"
    shift
done
[ $# -gt 0 ] && shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
"$program" "$@" >stdout.txt 2>stderr.txt </dev/null
echo $? >status.txt
failed=0
for file in $files; do
    if ! cmp -s "$expected/$file" "$file"; then
        echo "$file differs from the pinned output:"
        diff "$expected/$file" "$file" | head -n 20
        failed=1
    fi
done
exit $failed
