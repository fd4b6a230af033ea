#!/bin/sh
# The program under an address-space limit far below its arrays' size must say
# so in one line and exit with status 1, not abort on an uncaught exception.
program="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
(ulimit -v 30000 && exec "$program") >stdout.txt 2>stderr.txt
status=$?
cat stderr.txt
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; exit 1; }
[ "$(wc -l <stderr.txt)" -eq 1 ] || { echo "expected exactly one line on standard error"; exit 1; }
grep -q "the model's arrays do not fit in memory: [0-9]* bytes requested" stderr.txt || exit 1
