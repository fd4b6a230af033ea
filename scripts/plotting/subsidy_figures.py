"""The figures against the subsidy: prices_by_subsidy.png, moments_by_subsidy.png and
career_transitions.png. A sweep draws lines, one style per option set; runs that all
share one subsidy draw bars with their numbers (the transitions as heat maps)."""
import math
from dataclasses import dataclass

from matplotlib.lines import Line2D
from matplotlib.patches import Patch

from plotting.drawing import (GROUP_STYLES, LEGEND_ROW_INCHES, colours, finite_or_nan, group_handles,
                              legend_rows, legend_strip, new_figure, not_equilibrium_handles, options_title,
                              short_number)
from plotting.labels import SUBSIDY_AXIS, UNITS, ended_text, label, number_text, wrapped
from plotting.runs import not_drawn_note, single_subsidy

SHARE_LIMITS = (-0.03, 1.03)
TEXT_ROW_INCHES = 0.16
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
    return draw_panels(runs, PRICE_PANELS, 2, "Prices in force in the last iteration (the equilibrium\n"
                       "prices of a run that settled) and the iterations made")


def draw_moments_by_subsidy(runs):
    return draw_panels(runs, MOMENT_PANELS, 3, "Moments")


def draw_career_transitions(runs):
    if single_subsidy(runs):
        return draw_transition_maps(runs)
    return draw_panels(runs, TRANSITION_PANELS, 3, "Career transitions between consecutive five-year "
                       "periods, ages 25 to 55")


def draw_panels(runs, panels, columns_across, title):
    """The panels against the subsidy; for one subsidy, bars for the panels of several
    columns and the numbers of the one-column panels in a panel of their own."""
    single = single_subsidy(runs)
    numbers = [panel for panel in panels if single and len(panel.columns) == 1]
    panels = [panel for panel in panels if not (single and (panel.kind == "stacked" or panel in numbers))]
    cells = len(panels) + (1 if numbers else 0)
    columns_across = min(columns_across, cells)
    rows_down = math.ceil(cells / columns_across)
    handles = bar_handles(runs) if single else line_handles(runs)
    note_lines = not_drawn_note(runs, [column for panel in panels for column in panel.columns])
    note = "Not drawn, not finite:\n" + "\n".join(wrapped(line, 80) for line in note_lines) if note_lines else ""
    legend_height = 0.3 + max(LEGEND_ROW_INCHES * legend_rows(handles), TEXT_ROW_INCHES * (note.count("\n") + 1))
    figure = new_figure(max(5 * columns_across, 10), 4.2 * rows_down + legend_height)
    grid = figure.add_gridspec(rows_down + 1, columns_across, height_ratios=[4.2] * rows_down + [legend_height])
    for index, panel in enumerate(panels):
        axes = figure.add_subplot(grid[index // columns_across, index % columns_across])
        if single:
            draw_bars(axes, runs, panel)
        elif panel.kind == "stacked":
            draw_stacked(axes, runs, panel)
        else:
            draw_lines(axes, runs, panel)
        if all(not math.isfinite(v) for name in panel.columns for v in runs[name]):
            axes.text(0.5, 0.5, "not finite in every run", transform=axes.transAxes,
                      ha="center", va="center", fontsize=12, color="dimgrey")
            axes.set_yticks([])
        if panel.limits:
            axes.set_ylim(*panel.limits)
        axes.set_ylabel(UNITS[panel.unit], fontsize=9)
        axes.grid(alpha=0.3)
    if numbers:
        draw_numbers(figure.add_subplot(grid[len(panels) // columns_across, len(panels) % columns_across]),
                     runs, numbers, "The other numbers" if panels else "")
    strip = legend_strip(figure, grid[rows_down, :], handles)
    strip.text(0.55, 1.0, note, transform=strip.transAxes, va="top", fontsize=9)
    where = f" at subsidy {number_text(runs['subsidy'].iloc[0])}" if single else " by subsidy"
    figure.suptitle(title + where + options_title(runs))
    return figure


def bar_handles(runs):
    """Each run's colour with how it ended, and the hatching of a run that did not settle."""
    handles = [Patch(facecolor=colour, hatch=None if run["ended"] == "settled" else "//",
                     label=wrapped(f"subsidy {number_text(run['subsidy'])}, {run['group_label']}: "
                                   f"{ended_text(run['ended'], run['nan_iteration'])}", 90))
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


def draw_numbers(axes, runs, panels, title):
    """The one-column panels of runs that share a subsidy, as numbers: one line each,
    one column per run in the colours of the bars."""
    axes.axis("off")
    run_colours = colours(len(runs))
    step = 1.0 / (len(panels) + 0.5)
    for row, panel in enumerate(panels):
        (name,) = panel.columns
        top = 1.0 - row * step
        axes.text(0.0, top, f"{panel.title}: {UNITS[panel.unit]}".replace("\n", " "), fontsize=9, va="top",
                  transform=axes.transAxes)
        for index, ((_, run), colour) in enumerate(zip(runs.iterrows(), run_colours)):
            value = run[name]
            text = f"{value:.6g}" if math.isfinite(value) else number_text(value)
            axes.text(0.25 * index, top - 0.07, text, fontsize=13, weight="bold", va="top", color=colour,
                      transform=axes.transAxes, gid=f"number:{name}|{run['run_id']}")
    axes.set_title(title, loc="left")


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


def draw_bars(axes, runs, panel):
    """One bar per column and run, with its number; hatched where the run did not settle."""
    run_colours = colours(len(runs))
    width = 0.8 / len(runs)
    for position, name in enumerate(panel.columns):
        for index, ((_, run), colour) in enumerate(zip(runs.iterrows(), run_colours)):
            value = run[name]
            height = value if math.isfinite(value) else 0.0
            x = position + (index - (len(runs) - 1) / 2) * width
            bars = axes.bar(x, height, width * 0.95, color=colour,
                            hatch=None if run["ended"] == "settled" else "//")
            bars.patches[0].set_gid(f"{name}|{run['run_id']}")
            axes.text(x, height, short_number(value), ha="center", va="bottom" if height >= 0 else "top",
                      fontsize=8, gid=f"number:{name}|{run['run_id']}")
    axes.set_xticks(range(len(panel.columns)), [wrapped(category_name(n), 16) for n in panel.columns],
                    fontsize=8)
    axes.margins(y=0.12)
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
        axes.set_title(wrapped(f"subsidy {number_text(run['subsidy'])}, {run['group_label']}: "
                               f"{ended_text(run['ended'], run['nan_iteration'])}", 48), fontsize=9)
    figure.colorbar(image, ax=figure.axes, label="share of the periods in the row's career\n"
                    "followed by the column's career", shrink=0.8)
    figure.suptitle("Career transitions between consecutive\nfive-year periods, ages 25 to 55")
    return figure
