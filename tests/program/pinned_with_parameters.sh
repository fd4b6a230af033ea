#!/bin/sh
# The settled example's pinned output again, with every parameter given: the
# defaults written by --write-parameters are read back with --parameters, and
# every parameter is also set to its written value with --set.
#
#   pinned_with_parameters.sh PROGRAM EXPECTED_DIR FILE... -- ARGUMENT...
#
# as pinned_output.sh, which it calls with the parameter options added.
program="$1"
expected="$2"
shift 2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
defaults="$dir/defaults.toml"
"$program" --write-parameters "$defaults" || { echo "--write-parameters failed"; exit 1; }

# One --set table.key=VALUE per parameter, VALUE as written (an array of arrays
# joined from its lines).
awk '
    /^\[/ { table = substr($0, 2, length($0) - 2); next }
    /^#/ || /^$/ { next }
    open { value = value $0; if ($0 == "]") { print table "." key "=" value; open = 0 } next }
    { key = $1; value = substr($0, index($0, "= ") + 2)
      if (value == "[") { open = 1; next }
      print table "." key "=" value }
' "$defaults" >"$dir/settings"
[ "$(wc -l <"$dir/settings")" -gt 60 ] || { echo "too few parameters read from the written file"; exit 1; }

files=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    files="$files $1"
    shift
done
[ $# -gt 0 ] && shift
# Append --parameters and the settings to the remaining arguments.
set -- "$@" --parameters "$defaults"
while IFS= read -r setting; do
    set -- "$@" --set "$setting"
done <"$dir/settings"
# shellcheck disable=SC2086
sh "$(dirname "$0")/pinned_output.sh" "$program" "$expected" $files -- "$@"
