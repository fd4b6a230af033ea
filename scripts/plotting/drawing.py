"""What the figures share: colours, line styles, end markers, the legend strip."""
import math

import matplotlib
import numpy as np
from matplotlib.figure import Figure
from matplotlib.lines import Line2D

from plotting.labels import ANNUAL_RATE_AXIS, end_reason, list_text, number_text, wrapped

DPI = 110
GROUP_STYLES = ["-", "--", "-.", ":"]
END_MARKERS = {"settled": "*", "not-a-number": "X", "iteration-cap": "s", "cycle": "D"}


def end_marker_of(ended):
    return END_MARKERS.get(ended, "P")


def endings(runs):
    """The ways of ending among the runs: settled first, then those this tool knows."""
    found = set(runs["ended"])
    return [ended for ended in END_MARKERS if ended in found] + sorted(found - set(END_MARKERS))


def png_writer(draw):
    """A writer of the figure draw() returns, as a PNG at DPI."""
    return lambda file: draw().savefig(file, format="png", dpi=DPI)


def new_figure(width, height):
    return Figure(figsize=(width, height), layout="constrained")


def finite_or_nan(values):
    return [float(v) if math.isfinite(v) else math.nan for v in values]


def colours(count):
    if count <= 10:
        return [matplotlib.colormaps["tab10"](i) for i in range(count)]
    return [matplotlib.colormaps["viridis"](i / (count - 1)) for i in range(count)]


def short_number(value):
    """A number as a bar's label: an income in whole units, else four significant digits."""
    if not math.isfinite(value):
        return number_text(value)
    return f"{value:,.0f}" if 1000 <= abs(value) < 1e7 else f"{value:.4g}"


LEGEND_POINTS = 9
# Inches a line of legend text takes (1.2 times its size), and the space between entries
# (half its size).
LEGEND_LINE_INCHES = LEGEND_POINTS * 1.2 / 72
LEGEND_GAP_INCHES = LEGEND_POINTS * 0.5 / 72
# Inches of a legend column the handle and its padding take, and the strip's margin.
HANDLE_INCHES = 0.7
STRIP_MARGIN_INCHES = 0.15


def characters_in(inches, points):
    """Characters of ordinary text that fit in a line of `inches` at a font size of
    `points`: DejaVu Sans averages under 0.6 of its size per character."""
    return max(12, int(inches * 72 / (0.6 * points)))


def legend_inches(handles):
    """The height of a legend of the handles at LEGEND_POINTS, with its padding."""
    lines = sum(handle.get_label().count("\n") + 1 for handle in handles)
    return lines * LEGEND_LINE_INCHES + len(handles) * LEGEND_GAP_INCHES + 2 * LEGEND_POINTS / 72


def note_handles(lines):
    """Lines of text for the legend strip, in a column of their own, without handles."""
    return [Line2D([], [], ls="none", label=line, gid="note") for line in lines]


class LegendStrip:
    """Legends side by side under the panels, one column each, their labels wrapped to
    the column's width; `height` is the inches the strip needs."""

    def __init__(self, figure_width, *handle_lists):
        self.columns = [handles for handles in handle_lists if handles]
        width = (figure_width - 2 * STRIP_MARGIN_INCHES) / max(1, len(self.columns))
        for handles in self.columns:
            characters = characters_in(width - HANDLE_INCHES, LEGEND_POINTS)
            for handle in handles:
                handle.set_label(wrapped(" ".join(handle.get_label().split()), characters))
        self.height = 0.15 + max([legend_inches(h) for h in self.columns], default=0)

    def split(self, figure, panels_height):
        """The figure as two subfigures: the panels' (panels_height inches) above, and the
        strip, whose legends it draws, below. Returns the panels' subfigure."""
        panels, strip = figure.subfigures(2, 1, height_ratios=[panels_height, self.height])
        margin = STRIP_MARGIN_INCHES / figure.get_figwidth()
        for index, handles in enumerate(self.columns):
            text_only = all(h.get_gid() == "note" for h in handles)
            strip.legend(handles=handles, loc="upper left", frameon=False, fontsize=LEGEND_POINTS,
                         bbox_to_anchor=(margin + index * (1 - 2 * margin) / len(self.columns), 1.0),
                         borderaxespad=0, **({"handlelength": 0, "handletextpad": 0} if text_only else {}))
        return panels


def figure_with_strip(width, panels_height, strip):
    """A figure of panels_height inches of panels over the legend strip; returns the
    figure and the subfigure the panels go in."""
    figure = new_figure(width, panels_height + strip.height)
    return figure, strip.split(figure, panels_height)


def end_marker(ended, colour="grey"):
    text = "settled: an equilibrium" if ended == "settled" else f"not an equilibrium ({end_reason(ended)})"
    return Line2D([], [], color="none", marker=end_marker_of(ended), ms=10, markerfacecolor=colour,
                  markeredgecolor="black", label=text)


def not_equilibrium_handles(runs, markers=False):
    """One legend entry per way of not settling, naming the runs by their subsidy; marked
    by the way of ending with `markers`, else with a cross."""
    handles = []
    for ended in endings(runs):
        if ended == "settled":
            continue
        subsidies = list_text([number_text(s) for s in runs[runs["ended"] == ended]["subsidy"]])
        handles.append(Line2D([], [], color="grey", marker=end_marker_of(ended) if markers else "x", ms=9, mew=2,
                              ls="none", label=wrapped(f"NOT AN EQUILIBRIUM, {end_reason(ended)}: subsidy {subsidies}",
                                                       80)))
    return handles


def group_handles(runs):
    """The line style of each option set, when there are several."""
    sets = runs.drop_duplicates("group").sort_values("group")
    if len(sets) < 2:
        return []
    return [Line2D([], [], color="grey", ls=GROUP_STYLES[run["group"]], label=run["group_label"])
            for _, run in sets.iterrows()]


TITLE_POINTS = 12


def title_lines(text, figure_width):
    """A title wrapped to the figure's width, each line kept where it was broken."""
    characters = characters_in(figure_width - 0.4, TITLE_POINTS)
    return "\n".join(wrapped(line, characters) for line in text.split("\n"))


def options_title(runs, figure_width):
    """What all drawn runs share (their options and parameters), under the title."""
    shared = runs["shared_text"].iloc[0]
    return "\n" + title_lines(f"({shared})", figure_width) if shared else ""


def annual_rates(rates):
    """annual_rate of each of an array of five-year rates, for an axis's scale."""
    rates = np.asarray(rates, dtype=float)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(rates > -1.0, np.power(np.maximum(1.0 + rates, 0.0), 0.2) - 1.0, np.nan)


def five_year_rates(rates):
    rates = np.asarray(rates, dtype=float)
    with np.errstate(invalid="ignore", over="ignore"):
        return np.where(rates > -1.0, np.power(np.maximum(1.0 + rates, 0.0), 5.0) - 1.0, np.nan)


def annual_rate_axis(axes):
    """A second scale on the right of an axes of five-year interest rates: the same rates
    as annual ones, (1 + r)^(1/5) - 1."""
    right = axes.secondary_yaxis("right", functions=(annual_rates, five_year_rates))
    right.set_ylabel(ANNUAL_RATE_AXIS, fontsize=9)
    right.set_gid("annual_rate_axis")
    return right
