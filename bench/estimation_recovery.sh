#!/usr/bin/env bash
# Parameter recovery: targets made by the model at known values theta0 of two
# parameters with another seed offset (1000) than the estimation's (0), then an
# estimation from a start 20 % below with optimal weights, and a table of the
# estimate against theta0: its error in standard errors and whether two standard
# errors cover theta0. About 60 equilibrium runs of the settled example's options.
#
#   bench/estimation_recovery.sh HOUSEHOLD_MODEL HOUSEHOLD_ESTIMATE OUTDIR [THREADS [DATA_SEED_OFFSET]]
set -euo pipefail
model="$1" estimate="$2" out="$3" threads="${4:-0}" data_seed="${5:-1000}"
threads_option=()
[ "$threads" -gt 0 ] && threads_option=(--threads "$threads")
mkdir -p "$out"
cd "$out"
options=(--subsidies 0.7 --owner-capital own-minus-business --equilibrium anderson --damping auto --max-iterations 60)

# The data: one run at theta0 (the calibration: productivities 20 and 4.1) with seed offset DATA_SEED_OFFSET.
"$model" "${options[@]}" --set simulation.seed_offset="$data_seed" --results targets_run --report targets_run/report.txt \
    "${threads_option[@]}" >/dev/null
/usr/bin/python3 - <<'END'
import csv
row = next(csv.DictReader(open("targets_run/moments.csv")))
with open("targets.csv", "w") as out:
    out.write("moment,value,standard_error\n")
    for moment in ("share_non_incorp", "share_incorp", "mean_income_non_incorp", "mean_income_incorp"):
        out.write(f"{moment},{row[moment]},\n")
END
cat >estimation.toml <<'END'
[model]
subsidy = 0.7
owner_capital = "own-minus-business"
equilibrium = "anderson"
damping = "auto"
max_iterations = 60
start_prices = "previous"

[[free]]
name = "business.productivity_non_incorp"
start = 16.0     # theta0 = 20; 20 % below (at 24 with 4.92 the prices stop being numbers at once)
lower = 10.0
upper = 30.0

[[free]]
name = "business.productivity_incorp"
start = 3.28     # theta0 = 4.1
lower = 2.05
upper = 6.15

[targets]
file = "targets.csv"
observations = 6000   # the data are one simulated population: S = 1

[weighting]
kind = "optimal"
seed_offsets = 20

[optimizer]
max_evaluations = 60
END
rm -rf estimation
status=0
/usr/bin/time -v -o time.txt "$estimate" estimation.toml --out estimation "${threads_option[@]}" 2>estimate.txt || status=$?
echo "household_estimate status $status"
/usr/bin/python3 - <<'END'
import csv, re
theta0 = {"business.productivity_non_incorp": 20.0, "business.productivity_incorp": 4.0999999046325684}
rows = list(csv.DictReader(open("estimation/estimates.csv")))
evaluations = list(csv.DictReader(open("estimation/evaluations.csv")))
summary = {r["name"]: r["value"] for r in csv.DictReader(open("estimation/summary.csv"))}
wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", open("time.txt").read()).group(1)
parts = [float(p) for p in wall.split(":")]
seconds = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
print("| parameter | theta0 | start | estimate | s.e. (step 0.01) | s.e. (step 0.02) | error / s.e. | covered (2 s.e.) |")
print("|---|---:|---:|---:|---:|---:|---:|---|")
for r in rows:
    t0, est = theta0[r["name"]], float(r["estimate"])
    se = [float(r[k]) if r[k] else float("nan") for k in ("standard_error_step_1", "standard_error_step_2")]
    z = abs(est - t0) / se[1]
    print(f"| `{r['name']}` | {t0:.6g} | {float(r['start']):.6g} | {est:.6g} | {se[0]:.3g} | {se[1]:.3g} | "
          f"{z:.2f} | {'yes' if z <= 2 else 'no'} |")
model_seconds = sum(float(e["seconds"]) for e in evaluations)
print(f"\n{len(evaluations)} evaluations, objective {float(summary['objective']):.4g}, "
      f"J = {summary['j_statistic']} (p = {summary['j_p_value']}), steps agree within "
      f"{100 * float(summary['steps_agreement'] or 'nan'):.1f} %; {seconds:.0f} s wall, "
      f"{3600 * len(evaluations) / seconds:.0f} evaluations per hour")
END
