#!/bin/sh
# The whole program with no arguments, run in an empty temporary directory:
# its standard output, ./debug_out.txt, standard error and exit status must be
# byte for byte the stored ones, which were checked against an independent
# implementation of the same model.
program="$1"
expected="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
"$program" >stdout.txt 2>stderr.txt </dev/null
echo $? >status.txt
failed=0
for file in stdout.txt debug_out.txt stderr.txt status.txt; do
    if ! cmp -s "$expected/$file" "$file"; then
        echo "$file differs from the pinned output:"
        diff "$expected/$file" "$file" | head -n 20
        failed=1
    fi
done
exit $failed
