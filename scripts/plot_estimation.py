#!/usr/bin/python3
"""Figures of an estimation's output folder (household_estimate --out DIR).

    /usr/bin/python3 scripts/plot_estimation.py DIR --out FIGDIR

reads DIR/evaluations.csv, DIR/estimates.csv, DIR/fit.csv and DIR/profiles.csv and
writes in FIGDIR: objective_by_evaluation.png (every evaluation's objective by its
number, coloured by phase, penalised runs marked apart, the best so far of the search
and its polish; not the covariance runs, which are of other data draws),
fit_by_moment.png (every targeted moment's miss at the estimate on one scale: model -
target in standard errors of the target, or in percent of the target where one has
none, with the target's band), parameter_paths.png (each free parameter's value by
evaluation, with the estimate and the bounds) and profile_slices.png (per free parameter
the objective with the others at the estimate; drawn where DIR's profiles.csv has rows:
estimations before the profiles did not write it, and one without profiles writes its
header alone). Exit status 0 when all are written, 1 on input it cannot draw or a write
failure (one line on standard error naming the file and line), 2 on a bad command line.
"""
import argparse
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
from plotting.csv_tables import number, read_table  # noqa: E402
from plotting.drawing import colours, new_figure, png_writer  # noqa: E402
from plotting.outputs import run_tool  # noqa: E402
from results_files import ResultsError  # noqa: E402

PROGRAM = "plot_estimation"
OUTPUTS = ["objective_by_evaluation.png", "fit_by_moment.png", "parameter_paths.png", "profile_slices.png"]
EVALUATION_COLUMNS = ["id", "phase", "sequence", "seed_offset", "status", "ended", "iterations"]
ESTIMATE_COLUMNS = ["name", "estimate", "standard_error_step_1", "standard_error_step_2", "relative_step_1",
                    "relative_step_2", "start", "lower", "upper", "at_bound"]
FIT_COLUMNS = ["moment", "target", "standard_error", "model", "residual", "weight", "share_of_objective"]
PROFILE_COLUMNS = ["parameter", "relative_offset", "value", "objective", "status", "phase", "sequence"]
# The phases whose fits are candidates for the estimate: the best so far is over them.
NOT_SEARCH = ("covariance", "jacobian", "profile")


def read_estimation(folder):
    """The evaluations, the estimates and the fit, or ResultsError."""
    path, _, estimate_rows = read_table(folder, "estimates.csv", ESTIMATE_COLUMNS)
    estimates = []
    for line, row in estimate_rows:
        estimates.append({"name": row["name"], **{key: number(row[key], path, line, key, empty_ok=True)
                                                  for key in ("estimate", "standard_error_step_1",
                                                              "standard_error_step_2", "lower", "upper")}})
    names = [e["name"] for e in estimates]
    path, header, evaluation_rows = read_table(folder, "evaluations.csv", EVALUATION_COLUMNS)
    if header[len(EVALUATION_COLUMNS):len(EVALUATION_COLUMNS) + len(names) + 1] != names + ["objective"]:
        raise ResultsError(f"{path}:1: header: the free parameters of estimates.csv and objective expected after "
                           "iterations")
    evaluations = []
    for line, row in evaluation_rows:
        evaluations.append({"id": int(number(row["id"], path, line, "id")), "phase": row["phase"],
                            "status": row["status"],
                            "objective": number(row["objective"], path, line, "objective", empty_ok=True)
                            if row["objective"] != "nan" else math.nan,
                            "values": [number(row[n], path, line, n) for n in names]})
    path, _, fit_rows = read_table(folder, "fit.csv", FIT_COLUMNS)
    fit = [{"moment": row["moment"], **{key: number(row[key], path, line, key, empty_ok=True)
                                        for key in ("target", "standard_error", "model", "residual",
                                                    "share_of_objective")}}
           for line, row in fit_rows]
    profiles = None
    if os.path.lexists(os.path.join(folder, "profiles.csv")):
        # No rows: an estimation without profiles ([profiles] points = 0), and no figure of them.
        path, _, profile_rows = read_table(folder, "profiles.csv", PROFILE_COLUMNS, rows_needed=False)
        profiles = [] if profile_rows else None
        for line, row in profile_rows:
            if row["parameter"] not in names:
                raise ResultsError(f"{path}:{line}: parameter: {row['parameter']} is not a free parameter of "
                                   "estimates.csv")
            profiles.append({"parameter": row["parameter"], "status": row["status"],
                             "value": number(row["value"], path, line, "value"),
                             "objective": number(row["objective"], path, line, "objective")})
    return evaluations, estimates, fit, profiles


def phases_of(evaluations):
    seen = []
    for e in evaluations:
        if e["phase"] not in seen:
            seen.append(e["phase"])
    return seen


def drawn_evaluations(evaluations):
    """The evaluations the objective figure draws: not the covariance runs, whose
    objectives are of other data draws."""
    return [e for e in evaluations if not e["phase"].startswith("covariance")]


def draw_objective(evaluations):
    figure = new_figure(8, 4.8)
    axes = figure.add_subplot()
    drawn = drawn_evaluations(evaluations)
    phases = phases_of(drawn)
    for phase, colour in zip(phases, colours(len(phases))):
        fits = [e for e in drawn if e["phase"] == phase and e["status"] == "fit"]
        axes.plot([e["id"] for e in fits], [e["objective"] for e in fits], "o", ms=4, color=colour, label=phase,
                  gid=f"objective|{phase}")
    penalised = [e for e in drawn if e["status"] != "fit"]
    if penalised:
        axes.plot([e["id"] for e in penalised], [1] * len(penalised), "x", color="black",
                  transform=axes.get_xaxis_transform(), clip_on=False, gid="penalised",
                  label=f"not a fit (penalised): {len(penalised)}")
    best, ids, values = math.inf, [], []
    for e in drawn:
        if e["status"] == "fit" and not e["phase"].startswith(NOT_SEARCH) and e["objective"] < best:
            best = e["objective"]
        if math.isfinite(best):
            ids.append(e["id"])
            values.append(best)
    axes.step(ids, values, where="post", color="grey", lw=1, label="best so far", gid="best")
    if all(e["objective"] > 0 for e in drawn if e["status"] == "fit"):
        axes.set_yscale("log")
    axes.set_xlabel("evaluation (its id in evaluations.csv)")
    axes.set_ylabel("objective (m - m\u0302)\u2032 W (m - m\u0302)")
    axes.legend(fontsize="small")
    left_out = len(evaluations) - len(drawn)
    axes.set_title("Objective of each evaluation" + (f"\n(not drawn: {left_out} covariance runs, whose objectives "
                                                      "are of other data draws)" if left_out else ""),
                   fontsize="medium")
    return figure


def fit_scale(fit):
    """The one scale of the fit figure: standard errors of the targets when every target
    has one, else percent of the target."""
    if all(math.isfinite(t["standard_error"]) and t["standard_error"] > 0 for t in fit):
        return "standard errors"
    return "percent"


def scaled(value, target, scale):
    """A residual or a band's half width on the figure's scale (nan where it has none)."""
    if scale == "standard errors":
        return value / target["standard_error"]
    if target["target"] == 0 or not math.isfinite(value):
        return math.nan
    return 100 * value / abs(target["target"])


def fit_text(target):
    se = target["standard_error"]
    text = f"target {target['target']:.4g}" + (f" \u00b1 {se:.2g}" if math.isfinite(se) else "")
    text += f", model {target['model']:.4g}"
    if math.isfinite(target["share_of_objective"]):
        text += f"; {100 * target['share_of_objective']:.3g} % of the objective"
    return text


def draw_fit(fit):
    """Each targeted moment's miss at the estimate on one scale: model - target in
    standard errors of the target (bands of one and two), or, where a target has none,
    in percent of the target (the band one standard error, where given)."""
    scale = fit_scale(fit)
    figure = new_figure(10, 1.6 + 0.42 * len(fit))
    axes = figure.add_subplot()
    rows = list(range(len(fit) - 1, -1, -1))  # the file's first moment on top
    widest = 1.0 if scale == "standard errors" else 0.0
    if scale == "standard errors":
        axes.axvspan(-2, 2, color="grey", alpha=0.12, lw=0, gid="band|2")
        axes.axvspan(-1, 1, color="grey", alpha=0.25, lw=0, gid="band|1")
        widest = 2.0
    for row, target in zip(rows, fit):
        x = scaled(target["residual"], target, scale)
        band = scaled(target["standard_error"], target, scale) if scale == "percent" else math.nan
        if math.isfinite(band):
            axes.barh(row, 2 * band, left=-band, height=0.5, color="grey", alpha=0.25, lw=0)
            axes.patches[-1].set_gid(f"band|{target['moment']}")
            widest = max(widest, band)
        axes.plot([x], [row], "D", color="tab:red", ms=7, gid=f"residual|{target['moment']}")
        if math.isfinite(x):
            widest = max(widest, abs(x))
    axes.axvline(0, color="black", lw=1)
    axes.set_xlim(-1.15 * (widest or 1.0), 1.15 * (widest or 1.0))
    axes.set_ylim(-0.7, len(fit) - 0.3)
    axes.set_yticks(rows, [t["moment"] for t in fit], fontsize=9)
    right = axes.twinx()
    right.set_ylim(axes.get_ylim())
    right.set_yticks(rows, [fit_text(t) if math.isfinite(scaled(t["residual"], t, scale))
                            else fit_text(t) + " (not on this scale: the target is 0)" for t in fit], fontsize=8)
    right.set_gid("fit_numbers")
    if scale == "standard errors":
        axes.set_xlabel("model - target, in standard errors of the target (bands: one and two)")
    else:
        axes.set_xlabel("model - target, in percent of the target"
                        + (" (band: one standard error of the target)"
                           if any(math.isfinite(t["standard_error"]) for t in fit) else ""))
    axes.grid(axis="x", alpha=0.3)
    axes.set_title("Fit at the estimate: each targeted moment's miss on one scale", fontsize="medium")
    return figure


def draw_paths(evaluations, estimates):
    figure = new_figure(8, 2.4 * len(estimates))
    phases = [p for p in phases_of(evaluations)]
    for j, estimate in enumerate(estimates):
        axes = figure.add_subplot(len(estimates), 1, j + 1)
        for phase, colour in zip(phases, colours(len(phases))):
            chosen = [e for e in evaluations if e["phase"] == phase]
            axes.plot([e["id"] for e in chosen], [e["values"][j] for e in chosen], ".-", lw=0.6, color=colour,
                      label=phase, gid=f"path|{estimate['name']}|{phase}")
        axes.axhline(estimate["estimate"], color="black", lw=1, gid=f"estimate|{estimate['name']}")
        for bound in ("lower", "upper"):
            axes.axhline(estimate[bound], color="grey", lw=0.8, ls=":", gid=f"{bound}|{estimate['name']}")
        axes.set_title(estimate["name"], loc="left", fontsize="small")
        axes.set_ylabel("value")
        if j == 0:
            axes.legend(fontsize="x-small", ncol=min(len(phases), 6))
    axes.set_xlabel("evaluation")
    return figure


def draw_profiles(profiles, estimates):
    figure = new_figure(4 * min(len(estimates), 3), 3 * math.ceil(len(estimates) / 3))
    columns = min(len(estimates), 3)
    for j, estimate in enumerate(estimates):
        axes = figure.add_subplot(math.ceil(len(estimates) / 3), columns, j + 1)
        name = estimate["name"]
        points = [p for p in profiles if p["parameter"] == name]
        fits = [p for p in points if p["status"] == "fit"]
        axes.plot([p["value"] for p in fits], [p["objective"] for p in fits], "o-", ms=4, color="tab:blue",
                  gid=f"profile|{name}")
        penalised = [p for p in points if p["status"] != "fit"]
        if penalised:
            axes.plot([p["value"] for p in penalised], [1] * len(penalised), "x", color="black",
                      transform=axes.get_xaxis_transform(), clip_on=False, gid=f"profile_penalised|{name}",
                      label=f"not a fit: {len(penalised)}")
            axes.legend(fontsize="x-small")
        axes.axvline(estimate["estimate"], color="black", lw=0.8, ls="--", gid=f"profile_estimate|{name}")
        axes.set_xlabel(name, fontsize="small")
        if j % columns == 0:
            axes.set_ylabel("objective, the others at the estimate", fontsize="small")
    return figure


def figures(evaluations, estimates, fit, profiles=None):
    drawn = {
        "objective_by_evaluation.png": lambda: draw_objective(evaluations),
        "fit_by_moment.png": lambda: draw_fit(fit),
        "parameter_paths.png": lambda: draw_paths(evaluations, estimates),
    }
    if profiles is not None:
        drawn["profile_slices.png"] = lambda: draw_profiles(profiles, estimates)
    return drawn


def main(argv=None):
    parser = argparse.ArgumentParser(prog=PROGRAM, description="Draws an estimation's output folder.")
    parser.add_argument("folder", metavar="DIR", help="the output folder of household_estimate")
    parser.add_argument("--out", required=True, metavar="FIGDIR", help=f"folder for {', '.join(OUTPUTS)}")
    arguments = parser.parse_args(argv)
    return run_tool(PROGRAM, arguments.out, OUTPUTS,
                    lambda: {name: png_writer(draw)
                             for name, draw in figures(*read_estimation(arguments.folder)).items()})


if __name__ == "__main__":
    sys.exit(main())
