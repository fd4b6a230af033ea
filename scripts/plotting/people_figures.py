"""The figures of the simulated people, for results directories written with --panel
(and --arrays): life-cycle profiles of capital, income and consumption with percentile
bands, career shares by age, the Lorenz curve of wealth, and the saving policy over
capital at chosen cells. Runs are drawn side by side, up to MAX_SIDE_BY_SIDE of them;
of more, that many spread evenly over the subsidies, and the title says which.

Each drawn line and band carries a gid naming what it draws and the run's run_id, so
that the tests read the data back from the figure."""
import math

from matplotlib.lines import Line2D
from matplotlib.patches import Patch
from matplotlib.ticker import FuncFormatter

from plotting.drawing import characters_in, colours, new_figure, options_title, title_lines
from plotting.labels import CURRENCY, ended_text, list_text, number_text, wrapped

MAX_SIDE_BY_SIDE = 4
GENERATIONS = {1: "first generation", 2: "second generation (the children)"}
GENERATION_COLOURS = {1: "tab:blue", 2: "tab:orange"}
PROFILE_ROWS = [
    ("capital", f"capital at the start of the\nperiod ({CURRENCY})"),
    ("income", f"income per five-year period\n({CURRENCY})"),
    ("consumption", f"consumption per five-year\nperiod ({CURRENCY})"),
]
CAREER_SHARES = [("share_school", "at school"), ("share_worker", "worker"), ("share_pension", "pension"),
                 ("share_non_incorp", "unincorporated business"), ("share_incorp", "incorporated business")]
# Points of a Lorenz curve drawn, at most: every k-th sorted person, and the last.
LORENZ_POINTS = 2000
# The periods whose saving policy is drawn: ages 25, 35, 45, 55 and, retired, 70 and 85.
POLICY_PERIODS = [1, 3, 5, 7, 10, 13]
WORKING_PERIODS = 9
MIDDLE = 3  # the middle point of the seven-point grids


def shown_runs(runs):
    """The runs drawn side by side, in subsidy order: all of up to MAX_SIDE_BY_SIDE, else
    that many spread evenly from the first to the last."""
    if len(runs) <= MAX_SIDE_BY_SIDE:
        return runs
    picked = sorted({round(i * (len(runs) - 1) / (MAX_SIDE_BY_SIDE - 1)) for i in range(MAX_SIDE_BY_SIDE)})
    return runs.iloc[picked]


def which_runs(runs, shown):
    if len(shown) == len(runs):
        return ""
    subsidies = list_text([number_text(s) for s in shown["subsidy"]])
    return f"\n({len(shown)} of {len(runs)} runs, spread over the subsidies: {subsidies})"


def figure_title(text, runs, shown, figure):
    """The title, which runs are shown, and what all the runs share, wrapped to the figure."""
    width = figure.get_figwidth()
    return title_lines(text + which_runs(runs, shown), width) + options_title(runs, width)


def run_title(run):
    return wrapped(f"{run['run_name']}: {ended_text(run['ended'], run['nan_iteration'])}", 40)


def finite(values):
    return [float(v) if math.isfinite(v) else math.nan for v in values]


def figure_width(columns):
    """Inches for columns of panels side by side, enough for the legend under them."""
    return max(4.4 * columns + 1.0, 9.0)


def nothing_drawn(axes, values):
    """Says so on a panel whose values are none of them finite."""
    if not any(math.isfinite(v) for v in values):
        axes.text(0.5, 0.5, "not finite at any age", transform=axes.transAxes, ha="center", va="center",
                  fontsize=11, color="dimgrey")
        axes.set_yticks([])


def draw_life_cycle_profiles(profiles, runs):
    """Per run a column, per quantity a row: the median (solid), the mean (dashed), the
    25th to 75th percentiles (dark band) and the 10th to 90th (light band) by age, each
    generation in its colour."""
    shown = shown_runs(runs)
    figure = new_figure(figure_width(len(shown)), 10.5)
    grid = figure.add_gridspec(len(PROFILE_ROWS) + 1, len(shown), height_ratios=[4] * len(PROFILE_ROWS) + [0.6])
    for column, (_, run) in enumerate(shown.iterrows()):
        rows = profiles[(profiles["run_id"] == run["run_id"]) & profiles["period"].notna()]
        for row, (name, unit) in enumerate(PROFILE_ROWS):
            axes = figure.add_subplot(grid[row, column])
            for generation, mine in rows.groupby("generation", sort=True):
                colour = GENERATION_COLOURS.get(generation, "grey")
                ages = mine["age"].to_numpy()
                key = f"{name}|{generation}|{run['run_id']}"
                axes.fill_between(ages, finite(mine[f"{name}_p10"]), finite(mine[f"{name}_p90"]), color=colour,
                                  alpha=0.15, lw=0, gid=f"p10-p90:{key}")
                axes.fill_between(ages, finite(mine[f"{name}_p25"]), finite(mine[f"{name}_p75"]), color=colour,
                                  alpha=0.3, lw=0, gid=f"p25-p75:{key}")
                axes.plot(ages, finite(mine[f"{name}_p50"]), color=colour, lw=1.8, gid=f"median:{key}")
                axes.plot(ages, finite(mine[f"{name}_mean"]), color=colour, lw=1, ls="--", gid=f"mean:{key}")
            nothing_drawn(axes, [v for p in ("p50", "mean") for v in rows[f"{name}_{p}"]])
            axes.grid(alpha=0.3)
            if column == 0:
                axes.set_ylabel(unit, fontsize=9)
            if row == 0:
                axes.set_title(run_title(run), fontsize=9)
            if row == len(PROFILE_ROWS) - 1:
                axes.set_xlabel("age")
    legend = figure.add_subplot(grid[len(PROFILE_ROWS), :])
    legend.axis("off")
    handles = [Patch(color=GENERATION_COLOURS[g], alpha=0.5, label=GENERATIONS[g]) for g in GENERATIONS]
    handles += [Line2D([], [], color="grey", lw=1.8, label="median"),
                Line2D([], [], color="grey", lw=1, ls="--", label="mean"),
                Patch(color="grey", alpha=0.45, label="25th to 75th percentile"),
                Patch(color="grey", alpha=0.15, label="10th to 90th percentile")]
    legend.legend(handles=handles, loc="center", ncol=3, frameon=False, fontsize=9)
    figure.suptitle(figure_title("Life-cycle profiles by age", runs, shown, figure))
    return figure


def draw_career_shares(profiles, runs):
    """Per run a column, per generation a row: the shares of the people alive at each age
    by the career they live (at school, worker, pension, either business), stacked."""
    shown = shown_runs(runs)
    share_colours = colours(len(CAREER_SHARES))
    figure = new_figure(figure_width(len(shown)), 7.5)
    grid = figure.add_gridspec(3, len(shown), height_ratios=[4, 4, 0.6])
    for column, (_, run) in enumerate(shown.iterrows()):
        rows = profiles[(profiles["run_id"] == run["run_id"]) & profiles["period"].notna()]
        for row, generation in enumerate(GENERATIONS):
            axes = figure.add_subplot(grid[row, column])
            mine = rows[rows["generation"] == generation]
            ages = mine["age"].to_numpy()
            bottom = [0.0] * len(mine)
            for (name, _), colour in zip(CAREER_SHARES, share_colours):
                top = [b + v for b, v in zip(bottom, finite(mine[name]))]
                axes.fill_between(ages, bottom, top, color=colour, alpha=0.8, lw=0,
                                  gid=f"{name}|{generation}|{run['run_id']}")
                bottom = top
            axes.set_ylim(0, 1)
            axes.grid(alpha=0.3)
            if column == 0:
                axes.set_ylabel(f"share of the {GENERATIONS[generation].split(' (')[0]}\nalive at the age",
                                fontsize=9)
            if row == 0:
                axes.set_title(run_title(run), fontsize=9)
            if row == 1:
                axes.set_xlabel("age")
    legend = figure.add_subplot(grid[2, :])
    legend.axis("off")
    legend.legend(handles=[Patch(color=c, alpha=0.8, label=label) for (_, label), c in zip(CAREER_SHARES, share_colours)],
                  loc="center", ncol=len(CAREER_SHARES), frameon=False, fontsize=9)
    figure.suptitle(figure_title("Careers by age", runs, shown, figure))
    return figure


def lorenz_curve(capital):
    """The share of the people (sorted by capital, poorest first) against their share of
    the total capital, from (0, 0) to (1, 1), at most LORENZ_POINTS + 1 points. A debt
    makes the curve fall below zero."""
    ordered = sorted(capital)
    n = len(ordered)
    step = max(1, math.ceil(n / LORENZ_POINTS))
    people, held = [0.0], [0.0]
    running = 0.0
    for index, value in enumerate(ordered, start=1):
        running += value
        if index % step == 0 or index == n:
            people.append(index / n)
            held.append(running)
    return people, [h / running for h in held]


def draw_wealth_lorenz(panels, runs):
    """Per generation a panel: the Lorenz curve of capital over every person-period the
    generation lives, one line per run, and the line of equal wealth. panels gives a
    run's panel rows (people_files.Panels)."""
    shown = shown_runs(runs)
    run_colours = colours(len(shown))
    figure = new_figure(11, 5.6)
    grid = figure.add_gridspec(1, len(GENERATIONS))
    for column, generation in enumerate(GENERATIONS):
        axes = figure.add_subplot(grid[0, column])
        axes.plot([0, 1], [0, 1], color="grey", lw=0.8, ls=":", label="equal wealth")
        for (_, run), colour in zip(shown.iterrows(), run_colours):
            rows = panels.rows(run["run_id"])
            mine = rows[rows["generation"] == generation]
            if mine.empty:
                continue
            people, held = lorenz_curve(list(mine["capital"]))
            axes.plot(people, held, color=colour, lw=1.5, gid=f"lorenz|{generation}|{run['run_id']}",
                      label=wrapped(run["run_name"], characters_in(3.5, 8)))
        axes.set_xlabel("share of the person-periods, poorest first")
        axes.set_ylabel("share of the total capital")
        axes.set_title(f"{GENERATIONS[generation].capitalize()}, all ages")
        axes.grid(alpha=0.3)
        axes.legend(fontsize=8, loc="upper left")
    figure.suptitle(figure_title("Lorenz curve of wealth (capital at the start of each period)", runs, shown, figure))
    return figure


def draw_saving_policy(arrays, runs, cell):
    """Per run a column: the capital chosen for the next period against the capital at the
    start of one, for a worker (the pension once retired) at the cell (education and the
    three ability indices) and the middle income shock, one line per age, and the line of
    capital kept as it is. `arrays` maps a run_id to its group of arrays.h5."""
    shown = shown_runs(runs)
    education, employee, non_incorp, incorp = cell
    period_colours = colours(len(POLICY_PERIODS))
    figure = new_figure(figure_width(len(shown)), 5.6)
    grid = figure.add_gridspec(1, len(shown))
    for column, (_, run) in enumerate(shown.iterrows()):
        axes = figure.add_subplot(grid[0, column])
        group = arrays.get(run["run_id"])
        if group is None:
            axes.text(0.5, 0.5, "no arrays for this run", transform=axes.transAxes, ha="center", va="center")
            axes.set_title(run_title(run), fontsize=9)
            continue
        capital = group.file["grids/capital"][:]
        axes.plot(capital, capital, color="grey", lw=0.8, ls=":", label="capital kept")
        for period, colour in zip(POLICY_PERIODS, period_colours):
            ages, at = ("working_age", period) if period < WORKING_PERIODS else ("retirement", period - WORKING_PERIODS)
            index = group[f"{ages}/next_capital_index"][at, education, employee, non_incorp, incorp, :, 0, MIDDLE]
            chosen = [capital[i] if i >= 0 else math.nan for i in index]
            axes.plot(capital, chosen, color=colour, lw=1.4, gid=f"policy|{period}|{run['run_id']}",
                      label=f"age {5 * period + 20}" + (" (pension)" if period >= WORKING_PERIODS else ""))
        # In thousands: six-digit ticks of several panels side by side would run together.
        for axis in (axes.xaxis, axes.yaxis):
            axis.set_major_formatter(FuncFormatter(lambda value, _: f"{value / 1000:g}"))
        axes.set_xlabel(f"capital at the start of the period (thousand {CURRENCY})")
        if column == 0:
            axes.set_ylabel(f"capital chosen for the next period\n(thousand {CURRENCY})")
        axes.set_title(run_title(run), fontsize=9)
        axes.grid(alpha=0.3)
        axes.legend(fontsize=8, loc="upper left")
    figure.suptitle(figure_title(f"Saving policy of a worker (on the pension once retired) at education {education}, "
                                 f"ability indices {employee}, {non_incorp}, {incorp} (employee, unincorporated, "
                                 "incorporated), middle income shock", runs, shown, figure))
    return figure
