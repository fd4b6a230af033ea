"""equilibrium_path.png: the prices of each iteration for a handful of runs; for more,
the convergence of each run."""
import math

import matplotlib
from matplotlib.cm import ScalarMappable
from matplotlib.colors import Normalize
from matplotlib.lines import Line2D
from matplotlib.patches import Patch
from matplotlib.ticker import MaxNLocator, ScalarFormatter

from plotting.drawing import (GROUP_STYLES, LegendStrip, annual_rate_axis, colours, end_marker, end_marker_of,
                              endings, figure_with_strip, finite_or_nan, group_handles, not_equilibrium_handles,
                              options_title)
from plotting.labels import UNITS, end_text, label
from plotting.runs import PATH_RUNS_MAX, convergence
from results_files import PRICE_COLUMNS, TOLERANCE_COLUMNS

# Top of a panel, in axes fractions, where the end of each run is marked.
END_MARK_TOP = 0.955
END_MARK_STEP = 0.05
# The convergence figure counts iterations on a log scale when the longest run is more
# than this many times the median one.
LOG_ITERATIONS_BEYOND = 4


def draw_equilibrium_path(ge, runs):
    if len(runs) <= PATH_RUNS_MAX:
        return draw_price_paths(ge, runs)
    return draw_convergence(ge, runs)


def end_iteration(run):
    """Where a run's end is marked: the iteration whose update stopped being a number, or
    the last one."""
    if run["ended"] == "not-a-number" and run["nan_iteration"]:
        return run["nan_iteration"]
    return run["iterations"]


WIDTH = 11


def draw_price_paths(ge, runs):
    """Prices in force and raw update against the iteration, one colour per run."""
    run_colours = colours(len(runs))
    run_handles = [Line2D([], [], color=colour, lw=2, marker=end_marker_of(run["ended"]), ms=9,
                          markeredgecolor="black", label=f"{run['run_name']}: {end_text(run)}")
                   for (_, run), colour in zip(runs.iterrows(), run_colours)]
    style_handles = [
        Line2D([], [], color="grey", lw=2, marker="o", ms=3.5, label="prices in force"),
        Line2D([], [], color="grey", lw=1, ls="--", label="raw update from the aggregates"),
        Patch(color="grey", alpha=0.3, label="tolerance band around the last price in force of a run that settled"),
        Line2D([], [], color="grey", ls=":", lw=1, label="end of the run, marked at the top as"),
    ] + [end_marker(ended) for ended in endings(runs)]
    strip = LegendStrip(WIDTH, run_handles, style_handles)
    title = "Equilibrium path of every run" + options_title(runs, WIDTH)
    figure, top = figure_with_strip(WIDTH, 9.6 + 0.3 * title.count("\n"), strip)
    panels = [top.add_subplot(3, 1, 1)]
    panels += [top.add_subplot(3, 1, i, sharex=panels[0]) for i in (2, 3)]
    ends_so_far = {}
    for (_, run), colour in zip(runs.iterrows(), run_colours):
        path = ge[ge["run_id"] == run["run_id"]]
        iterations = path["iteration"].to_numpy()
        end = end_iteration(run)
        settled = run["ended"] == "settled"
        # Runs that end at the same iteration get their end marks one under the other.
        stack = ends_so_far.get(end, 0)
        ends_so_far[end] = stack + 1
        for axes, price in zip(panels, PRICE_COLUMNS):
            in_force = finite_or_nan(path[price])
            axes.plot(iterations, in_force, color=colour, lw=2 if settled else 1.3,
                      marker="o" if len(path) <= 60 else None, ms=3.5, gid=f"{price}|{run['run_id']}")
            axes.plot(iterations, finite_or_nan(path["updated_" + price]), color=colour, lw=1, ls="--",
                      gid=f"updated_{price}|{run['run_id']}")
            if settled:
                band = path[TOLERANCE_COLUMNS[price]].iloc[-1]
                axes.fill_between([iterations[0], iterations[-1]], in_force[-1] - band, in_force[-1] + band,
                                  color=colour, alpha=0.25, lw=0)
            axes.axvline(end, color=colour, ls=":", lw=1)
            axes.plot([end], [END_MARK_TOP - END_MARK_STEP * stack], transform=axes.get_xaxis_transform(),
                      marker=end_marker_of(run["ended"]), ms=11, color=colour, markeredgecolor="black",
                      ls="none", gid=f"end:{price}|{run['run_id']}")
    # Room at the top of each panel for the end marks, so they cover no line.
    headroom = 0.06 + END_MARK_STEP * max(ends_so_far.values())
    for axes, price in zip(panels, PRICE_COLUMNS):
        low, high = axes.get_ylim()
        axes.set_ylim(low, low + (high - low) / (1 - headroom))
        axes.set_ylabel(f"{label(price)}:\n{UNITS[price]}", fontsize=9)
        if price == "interest_rate":
            annual_rate_axis(axes)
        axes.grid(alpha=0.3)
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    panels[0].set_title(title)
    panels[2].set_xlabel("Iteration (as numbered in ge_path.csv)")
    return figure


def tolerances_text(ge):
    """The tolerances of all runs, or that each run has those of its parameter set."""
    sets = ge[list(TOLERANCE_COLUMNS.values())].drop_duplicates()
    if len(sets) > 1:
        return "(each run's tolerances, from its parameter set)"
    wage, interest_rate, tax_rate = (sets.iloc[0][TOLERANCE_COLUMNS[p]] for p in PRICE_COLUMNS)
    return f"(tolerances: wage {wage:g}, interest rate {interest_rate:.6g}, tax rate {tax_rate:g})"


def draw_convergence(ge, runs):
    """The largest price difference over its tolerance, per iteration and run, on a log
    scale: a run settles at the first iteration below 1. Colour gives the subsidy."""
    low, high = runs["subsidy"].min(), runs["subsidy"].max()
    norm = Normalize(low, high if high > low else low + 1)
    colour_map = matplotlib.colormaps["viridis"]
    handles = [Line2D([], [], color="black", lw=1.2, label="1: every difference within its tolerance")]
    handles += [end_marker(ended) for ended in endings(runs)]
    more_handles = group_handles(runs) + not_equilibrium_handles(runs, markers=True)
    strip = LegendStrip(WIDTH, handles, more_handles)
    title = f"Convergence of each of the {len(runs)} runs" + options_title(runs, WIDTH)
    figure, top = figure_with_strip(WIDTH, 6.4 + 0.3 * title.count("\n"), strip)
    axes = top.add_subplot()
    largest = convergence(ge)
    iterations = ge["iteration"].to_numpy()
    rows_of = ge.groupby("run_id", sort=False).indices
    ends = {ended: ([], [], []) for ended in endings(runs)}
    for run in runs.itertuples():
        rows = rows_of[run.run_id]
        colour = colour_map(norm(run.subsidy))
        # Added as lines, not plotted one by one: thousands of runs stay quick to draw.
        axes.add_line(Line2D(iterations[rows], largest[rows], color=colour, lw=0.8,
                             ls=GROUP_STYLES[run.group], gid=f"convergence|{run.run_id}"))
        x, y, marker_colours = ends[run.ended]
        x.append(end_iteration(run._asdict()))
        # A run whose differences stopped being numbers is marked at the top.
        y.append(math.nan if run.ended == "not-a-number" else largest[rows][-1])
        marker_colours.append(colour)
    axes.autoscale_view()
    for ended, (x, y, marker_colours) in ends.items():
        if ended == "not-a-number":
            axes.scatter(x, [0.97] * len(x), transform=axes.get_xaxis_transform(), marker="X", s=45,
                         c=marker_colours, edgecolors="black", linewidths=0.5, gid="ends|not-a-number")
        elif x:
            axes.scatter(x, y, marker=end_marker_of(ended), s=45, c=marker_colours, edgecolors="black",
                         linewidths=0.5, gid=f"ends|{ended}", zorder=3)
    axes.axhline(1.0, color="black", lw=1.2, gid="tolerance")
    axes.set_yscale("log")
    axes.set_ylabel("largest of |update - price in force| / tolerance\n" + tolerances_text(ge), fontsize=9)
    # A few long runs (at their cap) would squeeze all others into the first tenth.
    lengths = runs["iterations"]
    if lengths.max() > LOG_ITERATIONS_BEYOND * lengths.median():
        axes.set_xscale("log")
        axes.xaxis.set_major_formatter(ScalarFormatter())
        axes.set_xlabel("Iteration (as numbered in ge_path.csv), log scale")
    else:
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
        axes.set_xlabel("Iteration (as numbered in ge_path.csv)")
    axes.grid(alpha=0.3, which="both")
    axes.set_title(title)
    top.colorbar(ScalarMappable(norm, colour_map), ax=axes, label="Subsidy", pad=0.01)
    return figure
