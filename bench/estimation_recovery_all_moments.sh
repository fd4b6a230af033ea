#!/usr/bin/env bash
# Recovery of three parameters against all 28 moments of a known parameter set, as an
# applied economist would try the estimation: the targets are the model's own moments at
# theta0 (the calibration: the two business productivities and the college premium of
# employee ability) with the estimation's own seed offset, each with a standard error of
# 1 % of its value; diagonal weights, 16 Sobol points, 3 local searches, the polish, the
# profiles, and the standard errors' Sigma simulated at the estimate (covariance =
# "simulated", 10 seed offsets). The start is theta0 itself, so the start's objective is
# the one at the truth; the local searches start from the Sobol sample's best points.
# Prints a table of the estimate before and after the polish against theta0 (in stated
# and in simulated standard errors), the lines of the flagged checks and what each phase
# cost in runs.
#
#   bench/estimation_recovery_all_moments.sh HOUSEHOLD_MODEL HOUSEHOLD_ESTIMATE OUTDIR [THREADS]
set -euo pipefail
model="$1" estimate="$2" out="$3" threads="${4:-0}"
threads_option=()
[ "$threads" -gt 0 ] && threads_option=(--threads "$threads")
mkdir -p "$out"
cd "$out"
options=(--subsidies 0.7 --owner-capital own-minus-business --equilibrium anderson --damping auto --max-iterations 60)

# The data: the model at theta0 with seed offset 0, every moment with a 1 % standard error.
"$model" "${options[@]}" --results targets_run --report targets_run/report.txt "${threads_option[@]}" >/dev/null
/usr/bin/python3 - <<'END'
import csv
row = next(csv.DictReader(open("targets_run/moments.csv")))
header = open("targets_run/moments.csv").readline().strip().split(",")
moments = header[header.index("share_no_college"):header.index("income_gini") + 1]
with open("targets.csv", "w") as out:
    out.write("moment,value,standard_error\n")
    for moment in moments:
        value = float(row[moment])
        out.write(f"{moment},{row[moment]},{abs(value) * 0.01!r}\n")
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
name = "business.productivity_non_incorp"   # theta0 20, the start
lower = 10.0
upper = 30.0

[[free]]
name = "business.productivity_incorp"       # theta0 4.1
lower = 2.05
upper = 6.15

[[free]]
name = "education.college_premium_employee" # theta0 0.31
lower = 0.1
upper = 0.6

[targets]
file = "targets.csv"
observations = 6000   # the data are one simulated population: S = 1

[weighting]
kind = "diagonal"
seed_offsets = 10

[multistart]
points = 16
local_searches = 3

[standard_errors]
covariance = "simulated"
END
rm -rf estimation
status=0
/usr/bin/time -v -o time.txt "$estimate" estimation.toml --out estimation "${threads_option[@]}" 2>estimate.txt || status=$?
echo "household_estimate status $status"
/usr/bin/python3 - <<'END'
import csv, math, re
import numpy as np

def rows(name):
    return list(csv.DictReader(open(f"estimation/{name}")))

theta0 = {"business.productivity_non_incorp": 20.0, "business.productivity_incorp": 4.0999999046325684,
          "education.college_premium_employee": 0.31000000238418579}
estimates, evaluations, jacobian, fit = rows("estimates.csv"), rows("evaluations.csv"), rows("jacobian.csv"), rows("fit.csv")
summary = {r["name"]: r["value"] for r in rows("summary.csv")}
names = [r["name"] for r in estimates]
# The stated-Sigma sandwich from the same G: W = diag(1/se^2) = Sigma^-1, so V = (1 + 1/S) (G'WG)^-1, S = 1.
moments = [r["moment"] for r in fit]
w = np.diag([float(r["weight"]) for r in fit])
stated = []
for step in (1, 2):
    g = np.array([[float(next(j for j in jacobian if j["moment"] == m and j["parameter"] == p)[f"derivative_step_{step}"])
                   for p in names] for m in moments])
    stated.append(np.sqrt(np.diag(2 * np.linalg.inv(g.T @ w @ g))))
searched_phase = min((r for r in summary if r.startswith("local ") and r.endswith(" objective") and summary[r]),
                     key=lambda r: float(summary[r]))[:-len(" objective")]
searched = min((e for e in evaluations if e["phase"] == searched_phase and e["status"] == "fit"),
               key=lambda e: float(e["objective"]))
start = next(e for e in evaluations if e["phase"] == "start")
print("| parameter | theta0 | before the polish | after | s.e. stated (step 0.02) | s.e. simulated (step 0.02) | "
      "error / stated s.e. before, after | error / simulated s.e. before, after |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for j, r in enumerate(estimates):
    t0, before, after = theta0[r["name"]], float(searched[r["name"]]), float(r["estimate"])
    se_stated, se_simulated = stated[1][j], float(r["standard_error_step_2"] or "nan")
    print(f"| `{r['name']}` | {t0:.6g} | {before:.6g} | {after:.6g} | {se_stated:.3g} | {se_simulated:.3g} | "
          f"{abs(before - t0) / se_stated:.2f}, {abs(after - t0) / se_stated:.2f} | "
          f"{abs(before - t0) / se_simulated:.2f}, {abs(after - t0) / se_simulated:.2f} |")
print()
print(f"objective at theta0 {float(start['objective']):.4g}; at the best local search ({searched_phase}) "
      f"{float(summary['objective_before_polish']):.4g}; after the polish {float(summary['objective']):.4g}")
for k in range(1, 4):
    print(f"  local {k}: {summary[f'local {k} ended']}, objective {float(summary[f'local {k} objective']):.4g}")
print(f"  polish: {summary['polish_evaluations']} evaluations, {summary['polish_moves']} moves; {summary['polish_ended']}")
print(f"  the two best searches {summary['best_searches']}: objectives {float(summary['best_searches_objective_gap']):.4g} "
      f"apart, up to {100 * float(summary['best_searches_distance']):.1f} % of a width apart "
      f"({summary['best_searches_farthest_parameter']})")
print(f"stated s.e. step 0.01 / 0.02 relative difference: "
      + ", ".join(f"{abs(a - b) / max(a, b):.3f}" for a, b in zip(stated[0], stated[1])))
counts = {}
for e in evaluations:
    phase = "local" if e["phase"].startswith("local ") else e["phase"]
    counts[phase] = counts.get(phase, 0) + 1
print("runs by phase: " + ", ".join(f"{p} {n}" for p, n in counts.items()) + f"; {len(evaluations)} in all")
print(f"profile runs {summary['profile_evaluations']} (the Jacobian's points taken for the others), "
      f"points below the estimate {summary['profile_points_below_estimate']}")
diagnostics = rows("diagnostics.csv")
for d in diagnostics:
    if d["beyond_bound"] == "yes" or d["check"] in ("gwg_condition", "changed_people"):
        print("  " + ",".join(d[c] for c in ("check", "step", "parameter", "moment", "value", "bound", "beyond_bound")))
ratios = [float(d["value"]) for d in diagnostics if d["check"] == "stated_to_simulated"]
print(f"stated / simulated standard errors: from {min(ratios):.3g} to {max(ratios):.3g}")
wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", open("time.txt").read()).group(1)
seconds = sum(float(p) * 60 ** i for i, p in enumerate(reversed(wall.split(":"))))
print(f"{seconds:.0f} s wall, {3600 * len(evaluations) / seconds:.0f} evaluations per hour")
END
grep -A100 '^estimate (' estimate.txt || true
