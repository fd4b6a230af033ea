#!/usr/bin/env bash
# The tests from a copy of the source tree in a folder that others cannot enter (mode
# 0700, as root's home folder on Debian), under a name with a space and shell characters:
# configured there by CMake, its include plan and the program's command-line test (whose
# permission cases run the program as the user nobody) pass. The copy's build folder gets
# this build's program, so nothing is compiled.
# Usage: any_folder.sh SOURCE_DIR PROGRAM CMAKE CTEST
set -u
source_dir="$1"
program="$2"
cmake="$3"
ctest="$4"
fail() {
    echo "FAILED: $*"
    exit 1
}
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "skipped: $source_dir is not a git work tree, whose files are the ones to copy"
    exit 0
fi
# The work tree's files, tracked or new (not ignored ones such as build folders).
tree_files() {
    local file
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
        [ -e "$file" ] && printf '%s\0' "$file"
    done
}
top=$(mktemp -d) || exit 1 # mode 0700
trap 'rm -rf "$top"' EXIT
# CMake itself takes neither a double quote nor a # in its build folder's path, nor a ; anywhere.
clone="$top/a clone's \$(touch injected) & 100% *"
mkdir "$clone" || fail "cannot make $clone"
(cd "$source_dir" && tree_files | tar -cf - --null --no-recursion -T -) | tar -xf - -C "$clone" ||
    fail "cannot copy the tree into $clone"
build="$clone/build-tests"
"$cmake" -S "$clone" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHOUSEHOLD_BENCH=OFF >"$top/cmake.log" 2>&1 ||
    fail "CMake cannot configure the copy: $(tail -n 5 "$top/cmake.log")"
cp "$program" "$build/household_model" || fail "cannot place the program in $build"
(cd "$build" && "$ctest" --no-tests=error --output-on-failure -R '^(layout_include_plan_.*|program_command_line)$') \
    >"$top/ctest.log" 2>&1
status=$?
# The include plan is one test per library.
grep -q "100% tests passed, 0 tests failed out of" "$top/ctest.log" && grep -q " program_command_line " "$top/ctest.log" &&
    grep -q " layout_include_plan_program_base " "$top/ctest.log" && [ "$status" -eq 0 ] ||
    fail "the tests of the copy in '$clone' (status $status):
$(cat "$top/ctest.log")"
[ ! -e "$top/injected" ] && [ ! -e "$build/injected" ] || fail "a path ran as shell code"
echo "from '$clone' under a private folder: the include plan and the command-line test pass"
