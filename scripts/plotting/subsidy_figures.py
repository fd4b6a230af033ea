"""The figures against the subsidy: prices_by_subsidy.png, moments_by_subsidy.png and
career_transitions.png. A sweep draws lines, one style per option set; runs that all
share one subsidy draw bars with their numbers (the transitions as heat maps)."""
import math
from dataclasses import dataclass

from matplotlib.lines import Line2D
from matplotlib.patches import Patch

from plotting.drawing import (GROUP_STYLES, LegendStrip, annual_rate_axis, characters_in, colours,
                              figure_with_strip, finite_or_nan, group_handles, new_figure, not_equilibrium_handles,
                              note_handles, options_title, short_number, title_lines)
from plotting.labels import SUBSIDY_AXIS, UNITS, ended_text, label, number_text, rate_text, wrapped
from plotting.numbers_panel import NumbersPanel, Quantity
from plotting.runs import not_drawn_note, single_subsidy

SHARE_LIMITS = (-0.03, 1.03)
CAREERS = ["worker", "non_incorp", "incorp"]
CAREER_NAMES = {"worker": "worker", "non_incorp": "unincorporated", "incorp": "incorporated"}


@dataclass(frozen=True)
class Panel:
    title: str
    columns: tuple
    unit: str                # key of UNITS
    limits: tuple = None
    kind: str = "lines"      # "lines", or "stacked" (a sweep only)


PRICE_PANELS = [
    Panel("Wage", ("wage",), "wage"),
    Panel("Interest rate", ("interest_rate",), "interest_rate"),
    Panel("Tax rate", ("tax_rate",), "tax_rate"),
    Panel("Iterations made", ("iterations",), "iterations"),
]
EDUCATION = ("share_no_college", "share_college", "share_elite")
MOMENT_PANELS = [
    Panel("Education shares", EDUCATION, "education_share", SHARE_LIMITS),
    Panel("Education shares, stacked", EDUCATION, "education_share", (0, 1), "stacked"),
    Panel("Career shares, ages 25 to 55", ("share_worker", "share_non_incorp", "share_incorp"),
          "career_share", SHARE_LIMITS),
    Panel("Mean income by education", ("mean_income_no_college", "mean_income_college", "mean_income_elite"),
          "mean_income"),
    Panel("Mean income by career", ("mean_income_worker", "mean_income_non_incorp", "mean_income_incorp"),
          "mean_income"),
    Panel("Intergenerational income slope", ("intergenerational_income_slope",),
          "intergenerational_income_slope"),
    Panel("Welfare", ("welfare",), "welfare"),
    Panel("Income Gini", ("income_gini",), "income_gini"),
]
TRANSITION_PANELS = [
    Panel(f"From {CAREER_NAMES[origin]}: share followed by",
          tuple(f"transition_{origin}_to_{target}" for target in CAREERS), "transition", SHARE_LIMITS)
    for origin in CAREERS
]


def drawn_columns():
    """The columns of moments.csv the figures against the subsidy draw."""
    panels = PRICE_PANELS + MOMENT_PANELS + TRANSITION_PANELS
    return ["subsidy"] + list(dict.fromkeys(column for panel in panels for column in panel.columns))


def draw_prices_by_subsidy(runs):
    return draw_panels(runs, PRICE_PANELS, 2, "Prices in force in the last iteration (the equilibrium "
                       "prices of a run that settled) and the iterations made")


def draw_moments_by_subsidy(runs):
    return draw_panels(runs, MOMENT_PANELS, 3, "Moments")


def draw_career_transitions(runs):
    if single_subsidy(runs):
        return draw_transition_maps(runs)
    return draw_panels(runs, TRANSITION_PANELS, 3, "Career transitions between consecutive five-year "
                       "periods, ages 25 to 55")


PANEL_INCHES = (5.0, 4.2)
# Inches of a panel's width its y-axis label and ticks take.
AXIS_INCHES = 1.0


def draw_panels(runs, panels, columns_across, title):
    """The panels against the subsidy; for one subsidy, bars for the panels of several
    columns and the numbers of the one-column panels in a panel of their own, which
    takes the rest of the last row."""
    single = single_subsidy(runs)
    numbers = [panel for panel in panels if single and len(panel.columns) == 1]
    panels = [panel for panel in panels if not (single and (panel.kind == "stacked" or panel in numbers))]
    cells = len(panels) + (1 if numbers else 0)
    columns_across = min(columns_across, cells)
    rows_down = math.ceil(cells / columns_across)
    width = max(PANEL_INCHES[0] * columns_across, 10)
    number_columns = columns_across - len(panels) % columns_across if numbers else 0
    number_panel = (NumbersPanel(number_quantities(runs, numbers), width * number_columns / columns_across - 0.3,
                                 "The other numbers" if panels else "") if numbers else None)
    heights = [PANEL_INCHES[1]] * rows_down
    if number_panel:
        # A row of numbers alone is as tall as they are.
        heights[-1] = max(heights[-1] if panels else 0, number_panel.height)
    handles = bar_handles(runs) if single else line_handles(runs)
    note_lines = not_drawn_note(runs, [column for panel in panels for column in panel.columns])
    strip = LegendStrip(width, handles, note_handles(["Not drawn, not finite:"] + note_lines) if note_lines else [])
    suptitle = title_lines(title + ("" if single else " by subsidy"), width) + options_title(runs, width)
    figure, top = figure_with_strip(width, sum(heights) + 0.3 * (suptitle.count("\n") + 1), strip)
    grid = top.add_gridspec(rows_down, columns_across, height_ratios=heights)
    for index, panel in enumerate(panels):
        axes = top.add_subplot(grid[index // columns_across, index % columns_across])
        if single:
            draw_bars(axes, runs, panel, width / columns_across - AXIS_INCHES)
        elif panel.kind == "stacked":
            draw_stacked(axes, runs, panel)
        else:
            draw_lines(axes, runs, panel)
        if all(not math.isfinite(v) for name in panel.columns for v in runs[name]):
            axes.text(0.5, 0.5, "not finite in every run", transform=axes.transAxes,
                      ha="center", va="center", fontsize=12, color="dimgrey")
            axes.set_yticks([])
        if panel.limits and not single:
            axes.set_ylim(*panel.limits)
        axes.set_ylabel(UNITS[panel.unit], fontsize=9)
        if panel.unit == "interest_rate":
            annual_rate_axis(axes)
        axes.grid(alpha=0.3)
    if number_panel:
        number_panel.draw(top.add_subplot(grid[rows_down - 1, columns_across - number_columns:]))
    top.suptitle(suptitle)
    return figure


def number_quantities(runs, panels):
    """The one-column panels as numbers: per panel a heading and each run's value, named
    by the run where there are several."""
    quantities = []
    for panel in panels:
        (name,) = panel.columns
        values = []
        for (_, run), colour in zip(runs.iterrows(), colours(len(runs))):
            value = run[name]
            text = number_text(value) if not math.isfinite(value) else (
                rate_text(value) if panel.unit == "interest_rate" else f"{value:.6g}")
            if len(runs) > 1:
                text += f" ({run['run_name']})"
            values.append((text, colour, f"number:{name}|{run['run_id']}"))
        quantities.append(Quantity(f"{panel.title}: {UNITS[panel.unit]}", values))
    return quantities


def bar_handles(runs):
    """Each run's colour with how it ended, and the hatching of a run that did not settle."""
    handles = [Patch(facecolor=colour, hatch=None if run["ended"] == "settled" else "//",
                     label=f"{run['run_name']}: {ended_text(run['ended'], run['nan_iteration'])}")
               for (_, run), colour in zip(runs.iterrows(), colours(len(runs)))]
    if (runs["ended"] != "settled").any():
        handles.append(Patch(facecolor="white", edgecolor="grey", hatch="//", label="hatched: not an equilibrium"))
    return handles


def line_handles(runs):
    """The dot of a settled run, the cross of the others by way of ending, the option sets."""
    handles = []
    if (runs["ended"] == "settled").any():
        handles.append(Line2D([], [], color="grey", marker="o", ms=7, ls="none", label="settled: an equilibrium"))
    return handles + not_equilibrium_handles(runs) + group_handles(runs)


def colour_legend(axes, columns, panel_colours):
    """Above the panel, between title and frame, where it hides no point."""
    axes.legend(handles=[Line2D([], [], color=c, lw=2, label=category_name(n)) for n, c in zip(columns, panel_colours)],
                fontsize=8, ncol=2, loc="lower center", bbox_to_anchor=(0.5, 1.0), frameon=False)


def draw_lines(axes, runs, panel):
    """One line per column and option set; a dot where the run settled, a cross where not."""
    panel_colours = colours(len(panel.columns))
    for group, members in runs.groupby("group", sort=True):
        style = GROUP_STYLES[group]
        key = members["group_key"].iloc[0]
        settled = (members["ended"] == "settled").to_numpy()
        size = 7 if len(members) <= 40 else 3
        subsidies = members["subsidy"].to_numpy()
        for name, colour in zip(panel.columns, panel_colours):
            values = finite_or_nan(members[name])
            axes.plot(subsidies, values, color=colour, ls=style, lw=1, alpha=0.7, gid=f"{name}|{key}")
            axes.plot(subsidies[settled], [v for v, s in zip(values, settled) if s],
                      color=colour, marker="o", ms=size, ls="none", gid=f"{name}|{key}|settled")
            axes.plot(subsidies[~settled], [v for v, s in zip(values, settled) if not s],
                      color=colour, marker="x", ms=size + 2, mew=2, ls="none", gid=f"{name}|{key}|not settled")
    if len(panel.columns) > 1:
        colour_legend(axes, panel.columns, panel_colours)
    axes.set_title(panel.title, pad=36 if len(panel.columns) > 1 else 6)
    axes.set_xlabel(SUBSIDY_AXIS)


def draw_stacked(axes, runs, panel):
    """The shares one on top of the other, so each band is one share and the top is their
    sum; filled for a single option set, the band edges in each set's style for more."""
    panel_colours = colours(len(panel.columns))
    fill = runs["group"].nunique() == 1
    for group, members in runs.groupby("group", sort=True):
        key = members["group_key"].iloc[0]
        subsidies = members["subsidy"].to_numpy()
        bottom = [0.0] * len(members)
        for name, colour in zip(panel.columns, panel_colours):
            top = [b + v for b, v in zip(bottom, finite_or_nan(members[name]))]
            if fill:
                axes.fill_between(subsidies, bottom, top, color=colour, alpha=0.55, lw=0)
            axes.plot(subsidies, top, color=colour, ls=GROUP_STYLES[group], lw=1, gid=f"stacked:{name}|{key}")
            bottom = top
    colour_legend(axes, panel.columns, panel_colours)
    axes.set_title(panel.title, pad=36)
    axes.set_xlabel(SUBSIDY_AXIS)


def category_name(name):
    """A bar's or a colour's name: its column's label without the panel's common words."""
    if name.startswith("transition_"):
        return "to " + CAREER_NAMES[name.split("_to_")[1]]
    text = label(name)
    for prefix in ("Share ", "Mean income "):
        if text.startswith(prefix) and text != prefix.strip():
            return text[len(prefix):]
    return text


# Up to this many runs a bar's number is written across, above more upright.
ACROSS_NUMBERS = 2
BAR_POINTS = 8


def draw_bars(axes, runs, panel, inches):
    """One bar per column and run, with its number; hatched where the run did not settle.
    `inches` is the panel's width, for the category names under the bars."""
    run_colours = colours(len(runs))
    width = 0.8 / len(runs)
    upright = len(runs) > ACROSS_NUMBERS
    heights = []
    for position, name in enumerate(panel.columns):
        for index, ((_, run), colour) in enumerate(zip(runs.iterrows(), run_colours)):
            value = run[name]
            height = value if math.isfinite(value) else 0.0
            heights.append(height)
            x = position + (index - (len(runs) - 1) / 2) * width
            bars = axes.bar(x, height, width * 0.95, color=colour,
                            hatch=None if run["ended"] == "settled" else "//")
            bars.patches[0].set_gid(f"{name}|{run['run_id']}")
            axes.annotate(short_number(value), xy=(x, height), xytext=(0, 2 if height >= 0 else -2),
                          textcoords="offset points", ha="center", va="bottom" if height >= 0 else "top",
                          rotation=90 if upright else 0, fontsize=BAR_POINTS, gid=f"number:{name}|{run['run_id']}")
    characters = characters_in(inches / len(panel.columns), BAR_POINTS)
    axes.set_xticks(range(len(panel.columns)), [wrapped(category_name(n), characters) for n in panel.columns],
                    fontsize=BAR_POINTS)
    # Room above the bars for their numbers, upright ones taller.
    axes.margins(y=0.3 if upright else 0.15)
    if min(heights) >= 0:
        axes.set_ylim(bottom=0)
    axes.set_title(panel.title)


def draw_transition_maps(runs):
    """A 3 x 3 map per run: row the career of a period, column the career of the next."""
    figure = new_figure(max(4.6 * len(runs) + 1.6, 7.5), 5.6)
    grid = figure.add_gridspec(1, len(runs))
    names = [CAREER_NAMES[career] for career in CAREERS]
    image = None
    for index, (_, run) in enumerate(runs.iterrows()):
        axes = figure.add_subplot(grid[0, index])
        matrix = [[run[f"transition_{origin}_to_{target}"] for target in CAREERS] for origin in CAREERS]
        image = axes.imshow([finite_or_nan(row) for row in matrix], vmin=0.0, vmax=1.0, cmap="Blues",
                            gid=f"transitions|{run['run_id']}")
        for row, values in enumerate(matrix):
            for column, value in enumerate(values):
                axes.text(column, row, short_number(value), ha="center", va="center", fontsize=11,
                          color="white" if math.isfinite(value) and value > 0.6 else "black")
        axes.set_xticks(range(3), names)
        axes.set_yticks(range(3), names)
        axes.set_xlabel("career in the next period")
        axes.set_ylabel("career in a period")
        axes.set_title(wrapped(f"{run['run_name']}: {ended_text(run['ended'], run['nan_iteration'])}", 48),
                       fontsize=9)
    figure.colorbar(image, ax=figure.axes, label="share of the periods in the row's career\n"
                    "followed by the column's career", shrink=0.8)
    figure.suptitle(title_lines("Career transitions between consecutive five-year periods, ages 25 to 55",
                                figure.get_figwidth()) + options_title(runs, figure.get_figwidth()))
    return figure
