#!/usr/bin/env bash
# The figures of the documentation, made anew into a folder given:
#
#   scripts/doc_figures.sh --out DIR [--replace] [--model PATH] [--cores N]
#                          [--values LIST] [--max-iterations N]
#
# writes in DIR what docs/ holds of them: the 21-value sweep's figures and moments.md
# (subsidies 0, 0.05, ..., 1, owners' capital as net lending, the adaptive step), its
# life-cycle profiles as people/sweep21_life_cycle_profiles.png, the equilibrium path of
# the example that settles as settled/equilibrium_path.png and its people's figures in
# people/, and the estimation example's figures (from
# docs/estimation_example/results) in estimation_example/. DIR must be new or empty;
# with --replace it may hold files, and those of the same names are replaced (a link
# among them is replaced, never written through; anything else than a file or a link
# is left alone and the recipe fails). Nothing outside DIR is written: the runs are
# made in a folder inside DIR, removed at the end. To renew the committed figures:
#
#   scripts/doc_figures.sh --out docs --replace
#
# --values and --max-iterations make a smaller sweep (for a test of the recipe); --cores
# is the sweep's. The first lines name the revision, the cores and the load.
# Exit status: 0 all written, 1 a run or a drawing failed, 64 a bad command line.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set +e

refuse() {
    echo "doc_figures.sh: $*" >&2
    exit 64
}

usage() {
    cat <<'END'
Usage: scripts/doc_figures.sh --out DIR [--replace] [--model PATH] [--cores N]
                              [--values LIST] [--max-iterations N]
Makes every figure of the documentation anew in DIR (new or empty); its first line names
the revision, the cores and the load.

  --out DIR             the folder to write into; the runs are made in a folder inside it
  --replace             DIR may hold files: the figures' names among them are replaced
                        (scripts/doc_figures.sh --out docs --replace renews the committed ones)
  --model PATH          the model program (default: built in build/)
  --cores N             the cores of the sweep
  --values LIST         a smaller sweep than the 21 values (a test of the recipe)
  --max-iterations N    the runs' iteration cap (default 100)
  --help                print this and exit
Exit status: 0 all written, 1 a run or a drawing failed, 64 a bad command line.
END
}

out="" replace=0 model="" cores="" values="" max_iterations=100
while [ $# -gt 0 ]; do
    case "$1" in
    --out) [ $# -ge 2 ] || refuse "--out needs a folder"; out="$2"; shift 2 ;;
    --replace) replace=1; shift ;;
    --model) [ $# -ge 2 ] || refuse "--model needs a path"; model="$2"; shift 2 ;;
    --cores) [ $# -ge 2 ] || refuse "--cores needs a number"; cores="$2"; shift 2 ;;
    --values) [ $# -ge 2 ] || refuse "--values needs a list"; values="$2"; shift 2 ;;
    --max-iterations) [ $# -ge 2 ] || refuse "--max-iterations needs a number"; max_iterations="$2"; shift 2 ;;
    --help) usage; exit 0 ;;
    *) refuse "unknown argument '$1' (usage: scripts/doc_figures.sh --out DIR [--replace] [--model PATH]" \
        "[--cores N] [--values LIST] [--max-iterations N])" ;;
    esac
done
[ -n "$out" ] || refuse "--out DIR is needed: the folder to write the figures in"
[[ "$max_iterations" =~ ^[1-9][0-9]*$ ]] || refuse "--max-iterations $max_iterations is not a whole number >= 1"
if [ -e "$out" ] || [ -L "$out" ]; then
    [ -d "$out" ] || refuse "$out exists and is not a folder"
    [ $replace -eq 1 ] || [ -z "$(ls -A "$out")" ] ||
        refuse "$out holds files: give a new or empty folder, or --replace to replace the figures in it"
fi
if [ -z "$model" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}" >&2
    build_targets "$repo_root/build" household_model -DHOUSEHOLD_TESTS=OFF >&2
    model="$repo_root/build/household_model"
fi
[ -x "$model" ] || refuse "$model is not a program"

for folder in people settled estimation_example; do
    [ ! -L "$out/$folder" ] || refuse "$out/$folder is a link: the figures go in a folder of DIR's own"
done
# The names written, checked before anything runs (and again as each is placed).
NAMES=(equilibrium_path.png prices_by_subsidy.png moments_by_subsidy.png career_transitions.png moments.md
    settled/equilibrium_path.png people/sweep21_life_cycle_profiles.png people/life_cycle_profiles.png
    people/career_shares_by_age.png
    people/wealth_lorenz.png people/saving_policy.png estimation_example/objective_by_evaluation.png
    estimation_example/fit_by_moment.png estimation_example/parameter_paths.png)
not_a_file() {
    [ -e "$1" ] && [ ! -f "$1" ] && [ ! -L "$1" ] &&
        echo "doc_figures.sh: $1 exists and is not a regular file, so it is left alone" >&2
}
for name in "${NAMES[@]}"; do
    not_a_file "$out/$name" && exit 1
done

revision=$(git -C "$repo_root" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$repo_root" status --porcelain 2>/dev/null | grep -q . && revision+=" with changes"
echo "revision $revision, $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
mkdir -p "$out" "$out/people" "$out/settled" "$out/estimation_example" || exit 1
work=$(mktemp -d "$out/.doc_figures.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# into DIR/NAME from the work folder: a rename in one file system, which replaces a link
# at NAME instead of writing through it; a folder at NAME is refused.
place() {
    local target="$out/$2"
    not_a_file "$target" && exit 1
    mv -fT "$1" "$target" || { echo "doc_figures.sh: $target could not be written" >&2; exit 1; }
}

echo "The sweep (its model runs with --panel):"
sweep_range=(--range 0 1 0.05)
[ -z "$values" ] || sweep_range=(--values "$values")
bash "$repo_root/scripts/sweep.sh" "${sweep_range[@]}" --out "$work/sweep21" --model "$model" \
    ${cores:+--cores "$cores"} --owner-capital own-minus-business --damping auto \
    --max-iterations "$max_iterations" --panel
status=$?
[ $status -eq 0 ] || [ $status -eq 2 ] || { echo "doc_figures.sh: the sweep failed (status $status)" >&2; exit 1; }
for name in equilibrium_path.png prices_by_subsidy.png moments_by_subsidy.png career_transitions.png moments.md; do
    place "$work/sweep21/figures/$name" "$name"
done
place "$work/sweep21/figures/life_cycle_profiles.png" people/sweep21_life_cycle_profiles.png

echo "The example that settles, with the people's files:"
mkdir "$work/settled" || exit 1
"$model" --subsidies 0.7 --owner-capital own-minus-business --damping 0.5 --max-iterations "$max_iterations" \
    --panel --arrays --results "$work/settled" --report "$work/settled/report.txt" ${cores:+--threads "$cores"} \
    >"$work/settled/stdout.txt"
status=$?
[ $status -eq 0 ] || [ $status -eq 2 ] || { echo "doc_figures.sh: the example failed (status $status)" >&2; exit 1; }
/usr/bin/python3 "$repo_root/scripts/plot_results.py" "$work/settled" --out "$work/settled_figures" || exit 1
for name in life_cycle_profiles.png career_shares_by_age.png wealth_lorenz.png saving_policy.png; do
    place "$work/settled_figures/$name" "people/$name"
done
place "$work/settled_figures/equilibrium_path.png" settled/equilibrium_path.png

echo "The estimation example's figures:"
/usr/bin/python3 "$repo_root/scripts/plot_estimation.py" "$repo_root/docs/estimation_example/results" \
    --out "$work/estimation" || exit 1
for name in objective_by_evaluation.png fit_by_moment.png parameter_paths.png; do
    place "$work/estimation/$name" "estimation_example/$name"
done
echo "Written in $out."
