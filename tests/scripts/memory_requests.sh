#!/usr/bin/env bash
# The memory a Slurm task asks for grows with the population it will run: the scripts'
# figure per person is the programs' own (the address-space line of household_model), the
# sweep reads the population from the model options as the model does (--set, a parameter
# file), and the estimation's submission from household_estimate --check.
# Usage: memory_requests.sh REPOSITORY HOUSEHOLD_MODEL HOUSEHOLD_ESTIMATE
set -u
repo="$1"
model=$(readlink -f "$2")
estimate=$(readlink -f "$3")
failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$repo/scripts/common.sh"
set +e

# The scripts' figures per person are the programs' own.
line=$( (ulimit -v 30000; "$model" --set simulation.population=1000 --max-iterations 1 2>&1 >/dev/null))
program_bytes=$(sed -n 's/.* \([0-9]*\) for the populations of 1000 people.*/\1/p' <<<"$line")
[ "$program_bytes" = $((1000 * MODEL_PERSON_BYTES)) ] || fail "MODEL_PERSON_BYTES $MODEL_PERSON_BYTES is not the model's: $line"
printf '[simulation]\npopulation = 1000\n' >thousand.toml
printf '[model]\nparameters = "thousand.toml"\n[[free]]\nname = "preferences.discount_factor"\nlower = 0.7\nupper = 0.99\n[targets]\nfile = "targets.csv"\nobservations = 600\n' >small.toml
printf 'moment,value,standard_error\nshare_college,0.40,0.02\n' >targets.csv
line=$( (ulimit -v 30000; "$estimate" small.toml --out "$work/small" 2>&1 >/dev/null))
program_bytes=$(sed -n 's/.* \([0-9]*\) for the populations of 1000 people.*/\1/p' <<<"$line")
[ "$program_bytes" = $((1000 * ESTIMATE_PERSON_BYTES)) ] ||
    fail "ESTIMATE_PERSON_BYTES $ESTIMATE_PERSON_BYTES is not household_estimate's: $line"

for case in "139860 6000 2592 164" "139860 600 2592 164" "139860 1000000 2592 3113" "142080 1000000 2984 3561" \
    "142080 10000000 2984 34296"; do
    set -- $case
    got=$(task_memory_request_mib "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "a peak of $1 KiB at $2 people of $3 bytes asks for $got MiB, not $4"
done

request() { # SWEEP OPTIONS...: the MiB the sweep's dry run asks each task for
    bash "$repo/scripts/sweep.sh" --values 0.5 --out "$work/sweep" --model "$model" --slurm --dry-run "$@" 2>&1 |
        sed -n 's/.* cpus and \([0-9]*\) MiB each.*/\1/p'
}
[ "$(request)" = 164 ] || fail "the default population asks for $(request) MiB"
[ "$(request --set simulation.population=1000000)" = 3113 ] || fail "1,000,000 people ask for $(request --set simulation.population=1000000) MiB"
printf '[simulation]\npopulation = 1000000\n' >big.toml
[ "$(request --parameters big.toml)" = 3113 ] || fail "a parameter file of 1,000,000 people asks for $(request --parameters big.toml) MiB"

printf '[model]\nparameters = "big.toml"\n[[free]]\nname = "preferences.discount_factor"\nlower = 0.7\nupper = 0.99\n[targets]\nfile = "targets.csv"\nobservations = 600\n' >estimation.toml
[ "$("$estimate" estimation.toml --out "$work/estimation" --check)" = "sobol_points=0 local_searches=1 population=1000000" ] ||
    fail "household_estimate --check says: $("$estimate" estimation.toml --out "$work/estimation" --check 2>&1)"
exit $failed
