#!/usr/bin/python3
"""Figures and a Markdown table of the model's results directories.

    /usr/bin/python3 scripts/plot_results.py DIR [DIR ...] --out FIGDIR

reads DIR/ge_path.csv and DIR/moments.csv of every DIR as one table and writes
FIGDIR/equilibrium_path.png, FIGDIR/moments_by_subsidy.png and FIGDIR/moments.md.
Exit status 0 when all three are written, 1 on bad input or a write failure
(one message on standard error), 2 on a bad command line.
"""
import argparse
import math
import os
import secrets
import sys
import textwrap

import matplotlib

matplotlib.use("Agg")
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402

from results_files import (COUNT_COLUMNS, METHOD_COLUMNS, MOMENTS_COLUMNS, PRICE_COLUMNS,  # noqa: E402
                           ResultsError, RUN_COLUMNS, read_results)

PROGRAM = "plot_results"

# Readable names of the results columns, for the table and the figures.
LABELS = {
    "subsidy": "Subsidy",
    "owner_capital": "Owner capital",
    "damping": "Damping",
    "max_iterations": "Iteration cap",
    "damping_rule": "Damping rule",
    "equilibrium": "Equilibrium method",
    "start_wage": "Start wage",
    "start_interest_rate": "Start interest rate",
    "start_tax_rate": "Start tax rate",
    "iterations": "Iterations",
    "ended": "Ended",
    "wage": "Wage",
    "interest_rate": "Interest rate",
    "tax_rate": "Tax rate",
    "updated_wage": "Updated wage",
    "updated_interest_rate": "Updated interest rate",
    "updated_tax_rate": "Updated tax rate",
    "share_no_college": "Share no college",
    "share_college": "Share college",
    "share_elite": "Share elite college",
    "share_worker": "Share worker",
    "share_non_incorp": "Share unincorporated business",
    "share_incorp": "Share incorporated business",
    "mean_income_no_college": "Mean income no college",
    "mean_income_college": "Mean income college",
    "mean_income_elite": "Mean income elite college",
    "mean_income_worker": "Mean income worker",
    "mean_income_non_incorp": "Mean income unincorporated business",
    "mean_income_incorp": "Mean income incorporated business",
    "transition_worker_to_worker": "Worker → worker",
    "transition_worker_to_non_incorp": "Worker → unincorporated",
    "transition_worker_to_incorp": "Worker → incorporated",
    "transition_non_incorp_to_worker": "Unincorporated → worker",
    "transition_non_incorp_to_non_incorp": "Unincorporated → unincorporated",
    "transition_non_incorp_to_incorp": "Unincorporated → incorporated",
    "transition_incorp_to_worker": "Incorporated → worker",
    "transition_incorp_to_non_incorp": "Incorporated → unincorporated",
    "transition_incorp_to_incorp": "Incorporated → incorporated",
    "mean_start_age_non_incorp": "Mean age starting unincorporated business",
    "mean_start_age_incorp": "Mean age starting incorporated business",
    "mean_business_years_non_incorp": "Mean years of unincorporated business",
    "mean_business_years_incorp": "Mean years of incorporated business",
    "intergenerational_income_slope": "Intergenerational income slope",
    "welfare": "Welfare",
    "income_gini": "Income Gini",
}
# The options of a run, then how its loop went and its moments.
TABLE_COLUMNS = ([name for name in RUN_COLUMNS if name not in ("run_id", "run")] + METHOD_COLUMNS
                 + [name for name in MOMENTS_COLUMNS if name not in RUN_COLUMNS + METHOD_COLUMNS])

TEXT_TABLE_COLUMNS = ("owner_capital", "damping_rule", "equilibrium", "ended")  # left-aligned

END_REASONS = {"not-a-number": "prices not a number", "iteration-cap": "iteration cap",
               "cycle": "cycle of the prices in force"}
ENDED_TEXT = {"settled": "settled",
              **{ended: f"not an equilibrium ({reason})" for ended, reason in END_REASONS.items()}}
END_MARKERS = {"settled": "*", "not-a-number": "X", "iteration-cap": "s", "cycle": "D"}

# The equilibrium loop stops once the raw update is within these of the prices in force
# (the tolerances of model/price_point.h).
TOLERANCES = {"wage": 21.0, "interest_rate": 0.00021699999272823333, "tax_rate": 0.0001}

# The main moments against the subsidy: panel title, columns, fixed vertical range.
MOMENT_PANELS = [
    ("Education shares", ["share_no_college", "share_college", "share_elite"], (-0.03, 1.03)),
    ("Career shares, ages 25 to 55", ["share_worker", "share_non_incorp", "share_incorp"], (-0.03, 1.03)),
    ("Mean income by education", ["mean_income_no_college", "mean_income_college", "mean_income_elite"], None),
    ("Intergenerational income slope", ["intergenerational_income_slope"], None),
    ("Welfare", ["welfare"], None),
    ("Income Gini", ["income_gini"], None),
]
# Runs with the same options are drawn as one line; the start is not one of them,
# since a neighbour's start differs from run to run.
OPTION_COLUMNS = ["owner_capital", "damping", "max_iterations", "damping_rule", "equilibrium"]
DPI = 110
LEGEND_ROW_INCHES = 0.22
TEXT_ROW_INCHES = 0.16


def number_text(value):
    """The shortest decimal that reads back to the same double (nan, inf, -inf as such)."""
    return repr(float(value))


def cell_text(name, value):
    if name in COUNT_COLUMNS:
        return str(int(value))
    if name == "ended":
        return ENDED_TEXT[value]
    return value if isinstance(value, str) else number_text(value)


def finite_or_nan(values):
    return [v if math.isfinite(v) else math.nan for v in values]


def sorted_runs(moments):
    return moments.sort_values(["subsidy"] + OPTION_COLUMNS, kind="stable").reset_index(drop=True)


def options_text(run, columns):
    return ", ".join(f"{LABELS[name].lower()} {cell_text(name, run[name])}" for name in columns)


def varying_options(runs):
    return [name for name in OPTION_COLUMNS if runs[name].nunique() > 1]


def run_label(run, varying):
    """'subsidy 0.7', with the options that differ between the runs drawn together."""
    text = f"subsidy {number_text(run['subsidy'])}"
    return f"{text}, {options_text(run, varying)}" if varying else text


def end_text(run):
    if run["ended"] == "settled":
        return f"settled at iteration {run['iterations']}"
    return f"NOT AN EQUILIBRIUM, {END_REASONS[run['ended']]} at iteration {run['iterations']}"


def run_colours(count):
    if count <= 10:
        return [matplotlib.colormaps["tab10"](i) for i in range(count)]
    return [matplotlib.colormaps["viridis"](i / (count - 1)) for i in range(count)]


def wrapped(text, width):
    return "\n".join(textwrap.wrap(text, width, subsequent_indent="  "))


def legend_rows(handles):
    return sum(handle.get_label().count("\n") + 1 for handle in handles)


def legend_strip(figure, grid_cell, *handle_lists):
    """Legends side by side in a strip of their own under the panels."""
    axes = figure.add_subplot(grid_cell)
    axes.axis("off")
    for index, handles in enumerate(handle_lists):
        # A second legend starts at 60 % of the width.
        legend = axes.legend(handles=handles, loc="upper left", frameon=False, fontsize=9,
                             bbox_to_anchor=(0.6 * index, 1.0))
        axes.add_artist(legend)
    return axes


def end_marker(ended, colour="grey"):
    return Line2D([], [], color="none", marker=END_MARKERS[ended], ms=10, markerfacecolor=colour,
                  markeredgecolor="black", label=ENDED_TEXT[ended])


def draw_equilibrium_path(ge, runs, file):
    """Prices in force and raw update against the iteration, one colour per run."""
    varying = varying_options(runs)
    colours = run_colours(len(runs))
    run_handles = [Line2D([], [], color=colour, lw=2, marker=END_MARKERS[run["ended"]], ms=9,
                          markeredgecolor="black",
                          label=wrapped(f"{run_label(run, varying)}: {end_text(run)}", 62))
                   for (_, run), colour in zip(runs.iterrows(), colours)]
    style_handles = [
        Line2D([], [], color="grey", lw=2, marker="o", ms=3.5, label="prices in force"),
        Line2D([], [], color="grey", lw=1, ls="--", label="raw update from the aggregates"),
        Patch(color="grey", alpha=0.3, label="tolerance band around the last price in force"),
        Line2D([], [], color="grey", ls=":", lw=1, label="last iteration, marked at the top as"),
    ] + [end_marker(ended) for ended in END_MARKERS if (runs["ended"] == ended).any()]
    legend_height = 0.3 + LEGEND_ROW_INCHES * max(legend_rows(run_handles), legend_rows(style_handles))
    figure = Figure(figsize=(11, 9.6 + legend_height), layout="constrained")
    grid = figure.add_gridspec(4, 1, height_ratios=[3, 3, 3, legend_height])
    panels = [figure.add_subplot(grid[0])]
    panels += [figure.add_subplot(grid[i], sharex=panels[0]) for i in (1, 2)]
    ends_so_far = {}
    for (_, run), colour in zip(runs.iterrows(), colours):
        path = ge[ge["run_id"] == run["run_id"]]
        iterations = path["iteration"].to_numpy()
        last = run["iterations"]
        settled = run["ended"] == "settled"
        # Runs that end at the same iteration get their end marks one under the other.
        stack = ends_so_far.get(last, 0)
        ends_so_far[last] = stack + 1
        for axes, price in zip(panels, PRICE_COLUMNS):
            in_force = finite_or_nan(path[price])
            axes.plot(iterations, in_force, color=colour, lw=2 if settled else 1.3,
                      marker="o" if len(path) <= 60 else None, ms=3.5)
            axes.plot(iterations, finite_or_nan(path["updated_" + price]), color=colour, lw=1, ls="--")
            if math.isfinite(in_force[-1]):
                band = TOLERANCES[price]
                axes.fill_between([iterations[0], last], in_force[-1] - band, in_force[-1] + band,
                                  color=colour, alpha=0.25, lw=0)
            axes.axvline(last, color=colour, ls=":", lw=1)
            axes.plot([last], [0.955 - 0.07 * stack], transform=axes.get_xaxis_transform(),
                      marker=END_MARKERS[run["ended"]], ms=11, color=colour,
                      markeredgecolor="black", ls="none")
    # Room at the top of each panel for the end marks, so they cover no line.
    headroom = 0.06 + 0.07 * max(ends_so_far.values())
    for axes, price in zip(panels, PRICE_COLUMNS):
        low, high = axes.get_ylim()
        axes.set_ylim(low, low + (high - low) / (1 - headroom))
        axes.set_ylabel(LABELS[price])
        axes.grid(alpha=0.3)
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    panels[0].set_title("Equilibrium path of every run" + (
        f" ({options_text(runs.iloc[0], OPTION_COLUMNS)})" if not varying else ""))
    panels[2].set_xlabel("Iteration")
    legend_strip(figure, grid[3], run_handles, style_handles)
    figure.savefig(file, format="png", dpi=DPI)


def not_drawn_note(runs):
    """The drawn moments that are not finite, per run (the panels leave them out)."""
    lines = []
    varying = varying_options(runs)
    for _, run in runs.iterrows():
        by_value = {}
        for _, columns, _ in MOMENT_PANELS:
            for name in columns:
                if not math.isfinite(run[name]):
                    by_value.setdefault(number_text(run[name]), []).append(LABELS[name].lower())
        for value, names in sorted(by_value.items()):
            lines.append(wrapped(f"{run_label(run, varying)}: {value} for " + ", ".join(names), 80))
    return "Not drawn, not finite:\n" + "\n".join(lines) if lines else ""


def draw_moments_by_subsidy(runs, file):
    """The main moments against the subsidy; runs that did not settle as crosses."""
    groups = [group for _, group in runs.groupby(OPTION_COLUMNS, sort=True)]
    line_styles = ["-", "--", "-.", ":"] * len(groups)
    handles = []
    if (runs["ended"] == "settled").any():
        handles.append(Line2D([], [], color="grey", marker="o", ms=7, ls="none",
                              label="settled: an equilibrium"))
    for ended, reason in END_REASONS.items():
        which = runs[runs["ended"] == ended]
        if len(which):
            subsidies = ", ".join(number_text(s) for s in which["subsidy"])
            handles.append(Line2D([], [], color="grey", marker="x", ms=9, mew=2, ls="none",
                                  label=wrapped(f"NOT AN EQUILIBRIUM, {reason}: subsidy {subsidies}", 90)))
    if len(groups) > 1:
        handles += [Line2D([], [], color="grey", ls=style, label=options_text(group.iloc[0], OPTION_COLUMNS))
                    for group, style in zip(groups, line_styles)]
    note = not_drawn_note(runs)
    legend_height = 0.3 + max(LEGEND_ROW_INCHES * legend_rows(handles),
                              TEXT_ROW_INCHES * (note.count("\n") + 1))
    figure = Figure(figsize=(15, 8.2 + legend_height), layout="constrained")
    grid = figure.add_gridspec(3, 3, height_ratios=[3.8, 3.8, legend_height])
    colours = run_colours(3)
    panels = []
    for index, (title, columns, limits) in enumerate(MOMENT_PANELS):
        axes = figure.add_subplot(grid[index // 3, index % 3], sharex=panels[0] if panels else None)
        panels.append(axes)
        for group, style in zip(groups, line_styles):
            settled = (group["ended"] == "settled").to_numpy()
            for name, colour in zip(columns, colours):
                values = finite_or_nan(group[name])
                axes.plot(group["subsidy"], values, color=colour, ls=style, lw=1, alpha=0.7)
                axes.plot(group["subsidy"][settled], [v for v, s in zip(values, settled) if s],
                          color=colour, marker="o", ms=7, ls="none")
                axes.plot(group["subsidy"][~settled], [v for v, s in zip(values, settled) if not s],
                          color=colour, marker="x", ms=9, mew=2, ls="none")
        if len(columns) > 1:
            # Above the panel, between title and frame, where it hides no point.
            axes.legend(handles=[Line2D([], [], color=c, lw=2, label=LABELS[n])
                                 for n, c in zip(columns, colours)], fontsize=8, ncol=2,
                        loc="lower center", bbox_to_anchor=(0.5, 1.0), frameon=False)
        if all(not math.isfinite(v) for name in columns for v in runs[name]):
            axes.text(0.5, 0.5, "not finite in every run", transform=axes.transAxes,
                      ha="center", va="center", fontsize=12, color="dimgrey")
            axes.set_yticks([])
        if limits:
            axes.set_ylim(*limits)
        axes.set_title(title, pad=36 if len(columns) > 1 else 6)
        axes.set_xlabel("Subsidy (public share of the college cost)")
        axes.grid(alpha=0.3)
    strip = legend_strip(figure, grid[2, :], handles)
    strip.text(0.5, 1.0, note, transform=strip.transAxes, va="top", fontsize=9)
    figure.suptitle("Moments by subsidy" + (
        f" ({options_text(runs.iloc[0], OPTION_COLUMNS)})" if len(groups) == 1 else ""))
    figure.savefig(file, format="png", dpi=DPI)


def moments_table(runs):
    """The moments in Markdown, one row per run in subsidy order."""
    lines = [
        "# Moments by run",
        "",
        "One row per run. A run whose equilibrium loop did not settle is not an equilibrium:",
        "its moments are printed as computed. Each number is the shortest decimal that reads",
        "back to the same double as in moments.csv.",
        "",
        "| " + " | ".join(LABELS[name] for name in TABLE_COLUMNS) + " |",
        "|" + "|".join(":---" if name in TEXT_TABLE_COLUMNS else "---:" for name in TABLE_COLUMNS) + "|",
    ]
    for _, run in runs.iterrows():
        cells = [cell_text(name, run[name]) for name in TABLE_COLUMNS]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def write_outputs(out_dir, writers):
    """Each output under a temporary name in out_dir, renamed once all are complete."""
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        raise ResultsError(f"{out_dir}: exists and is not a directory")
    try:
        os.makedirs(out_dir, exist_ok=True)
    except OSError as error:
        raise ResultsError(f"{out_dir}: cannot create the directory: {error.strerror}") from None
    temporary = {}
    try:
        for name, write in writers.items():
            path = os.path.join(out_dir, f".{name}.{os.getpid()}.{secrets.token_hex(4)}.tmp")
            try:
                with open(path, "xb") as file:
                    temporary[name] = path
                    write(file)
            except OSError as error:
                raise ResultsError(f"{os.path.join(out_dir, name)}: cannot be written: "
                                   f"{error.strerror}") from None
        for name, path in temporary.items():
            os.replace(path, os.path.join(out_dir, name))
    finally:
        for path in temporary.values():
            if os.path.exists(path):
                os.remove(path)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="Draws the equilibrium path and the moments of the model's "
        "results directories (written with --results DIR) and writes the moments as Markdown.")
    parser.add_argument("directories", nargs="+", metavar="DIR",
                        help="results directory holding ge_path.csv and moments.csv")
    parser.add_argument("--out", required=True, metavar="FIGDIR",
                        help="folder for equilibrium_path.png, moments_by_subsidy.png, moments.md "
                        "(created if missing)")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = parse_arguments(argv)
    try:
        ge, moments = read_results(arguments.directories)
        runs = sorted_runs(moments)
        write_outputs(arguments.out, {
            "equilibrium_path.png": lambda file: draw_equilibrium_path(ge, runs, file),
            "moments_by_subsidy.png": lambda file: draw_moments_by_subsidy(runs, file),
            "moments.md": lambda file: file.write(moments_table(runs).encode("utf-8")),
        })
    except ResultsError as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
