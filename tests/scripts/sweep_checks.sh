# Shared by the sweep tests: the sweep they make, the direct runs it is compared
# with, and the checks of a gathered sweep. Source it; it uses set -u.

# Two short runs: one equilibrium iteration each, so each ends at the cap (status 2).
SWEEP_VALUES=(0.7 1)
SWEEP_MODEL_OPTIONS=(--owner-capital own-minus-business --damping 0.5 --max-iterations 1)

# sweep_parameters DIR: writes the parameter file of the tests' runs into DIR and adds it,
# with one more parameter set on the command line, to SWEEP_MODEL_OPTIONS: the sweep
# copies the file into its folder and hands both to every task.
sweep_parameters() {
    printf '# the sweep tests\n[preferences]\ndiscount_factor = 0.8\n' >"$1/parameters.toml"
    SWEEP_MODEL_OPTIONS+=(--parameters "$1/parameters.toml" --set simulation.population=2000)
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# field LINE NAME FILE: the field of column NAME on line LINE of a CSV file.
field() {
    awk -F, -v line="$1" -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) column = i }
                                       NR == line && column { print $column }' "$3"
}

# A folder name that breaks any unquoted use in a shell or in sbatch's log names.
awkward_name() {
    echo "sweep out \$(touch injected) 'q\" %j;x"
}

# check_gathered OUT REFERENCE: OUT's tables hold, for each value in order, the status 2
# and exactly the rows of the direct run in REFERENCE/VALUE; OUT/figures holds the figures.
check_gathered() {
    local out="$1" reference="$2" value expected_moments="" expected_path=""
    for value in "${SWEEP_VALUES[@]}"; do
        expected_moments+=$(tail -n +2 "$reference/$value/moments.csv" | sed 's/^/2,/')$'\n'
        expected_path+=$(tail -n +2 "$reference/$value/ge_path.csv")$'\n'
    done
    [ "$(tail -n +2 "$out/sweep_moments.csv")"$'\n' = "$expected_moments" ] ||
        fail "$out/sweep_moments.csv differs from the direct runs:
$(diff <(echo -n "$expected_moments") <(tail -n +2 "$out/sweep_moments.csv") | cut -c1-200)"
    [ "$(head -n 1 "$out/sweep_moments.csv")" = "status,$(head -n 1 "$reference/${SWEEP_VALUES[0]}/moments.csv")" ] ||
        fail "$out/sweep_moments.csv has the header $(head -n 1 "$out/sweep_moments.csv")"
    [ "$(tail -n +2 "$out/sweep_ge_path.csv")"$'\n' = "$expected_path" ] ||
        fail "$out/sweep_ge_path.csv differs from the direct runs"
    local figure
    for figure in equilibrium_path.png moments_by_subsidy.png; do
        [ "$(head -c 8 "$out/figures/$figure" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
            fail "$out/figures/$figure is not a PNG file"
    done
    [ -s "$out/figures/moments.md" ] || fail "$out/figures/moments.md is missing"
}
