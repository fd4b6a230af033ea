#!/usr/bin/env bash
# Each library compiles against a view of the tree that holds only the folders
# it may include. Every case compiles one include with a library's include
# directories and must build or be refused as the plan says.
#
#   include_plan.sh COMPILER LIBRARY=DIR... -- LIBRARY:HEADER:builds|refused...
#
# One LIBRARY=DIR per include directory (a library with several gives several).
compiler="$1"
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
views=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    views+=("$1")
    shift
done
shift
failed=0
for case in "$@"; do
    library=${case%%:*}
    rest=${case#*:}
    header=${rest%%:*}
    expected=${rest#*:}
    flags=()
    for view in "${views[@]}"; do
        [ "${view%%=*}" = "$library" ] && flags+=("-I${view#*=}")
    done
    [ ${#flags[@]} -gt 0 ] || { echo "FAIL: no include directories for $library"; failed=1; continue; }
    if echo "#include \"$header\"" | "$compiler" -std=c++17 -fsyntax-only "${flags[@]}" -x c++ - 2>/dev/null; then
        got=builds
    else
        got=refused
    fi
    [ "$got" = "$expected" ] || { echo "FAIL: $library including $header $got, expected $expected"; failed=1; }
done
exit $failed
