#!/usr/bin/env bash
# The exactness argument's tags cannot drift: every tag the code, the tests or the
# other pages cite is a claim of docs/exact_searches.md (a heading "## [exact:name]
# ..."), and every claim there is cited by at least one code site and by at least
# one test.
#
#   tests/docs/exact_searches_tags.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
page="$root/docs/exact_searches.md"
pattern='\[exact:[a-z0-9-]+\]'
[ -f "$page" ] || { echo "missing $page" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Only C++, CMake and script sources: the build folders and the page itself are left out.
cited() {
    grep -rhoE --include='*.h' --include='*.cpp' --include='*.sh' --include='*.py' --include='CMakeLists.txt' \
        --exclude-dir='build*' --exclude-dir=.git "$@" -e "$pattern" | sort -u || true
}
grep -oE "^## $pattern" "$page" | sed 's/^## //' | sort >"$work/claims"
(cd "$root" && cited --exclude-dir=tests --exclude-dir=docs .) >"$work/code"
(cd "$root" && cited --exclude-dir=docs tests) >"$work/tests"
(cd "$root" && grep -rhoE --include='*.md' --exclude-dir='build*' --exclude-dir=.git -e "$pattern" . | sort -u || true) >"$work/pages"

status=0
report() { # report MESSAGE FILE: each line of FILE after MESSAGE; a failure when there is any
    if [ -s "$2" ]; then
        sed "s/^/$1: /" "$2" >&2
        status=1
    fi
}
[ -s "$work/claims" ] || { echo "no claims on $page" >&2; exit 1; }
duplicates="$(grep -oE "^## $pattern" "$page" | sort | uniq -d)"
[ -z "$duplicates" ] || { echo "claimed twice on the page: $duplicates" >&2; status=1; }
comm -23 "$work/code" "$work/claims" >"$work/x"; report "cited in the code, no claim on the page" "$work/x"
comm -23 "$work/tests" "$work/claims" >"$work/x"; report "cited in a test, no claim on the page" "$work/x"
comm -23 "$work/pages" "$work/claims" >"$work/x"; report "named in a page, no claim of that tag" "$work/x"
comm -23 "$work/claims" "$work/code" >"$work/x"; report "a claim no code site cites" "$work/x"
comm -23 "$work/claims" "$work/tests" >"$work/x"; report "a claim no test cites" "$work/x"
[ $status -eq 0 ] && echo "$(wc -l <"$work/claims") claims, each cited by the code and the tests"
exit $status
