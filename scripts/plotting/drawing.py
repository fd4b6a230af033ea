"""What the figures share: colours, line styles, end markers, the legend strip."""
import math

import matplotlib
from matplotlib.figure import Figure
from matplotlib.lines import Line2D

from plotting.labels import end_reason, list_text, number_text, wrapped

DPI = 110
LEGEND_ROW_INCHES = 0.22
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


def legend_rows(handles):
    return sum(handle.get_label().count("\n") + 1 for handle in handles)


def legend_strip(figure, grid_cell, *handle_lists):
    """Legends side by side in a strip of their own under the panels."""
    axes = figure.add_subplot(grid_cell)
    axes.axis("off")
    for index, handles in enumerate(handle_lists):
        if handles:
            # A second legend starts at 55 % of the width.
            legend = axes.legend(handles=handles, loc="upper left", frameon=False, fontsize=9,
                                 bbox_to_anchor=(0.55 * index, 1.0))
            axes.add_artist(legend)
    return axes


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


# Characters of a title line that fit over the narrowest figure's axes.
TITLE_LINE_CHARACTERS = 100


def options_title(runs):
    """The options of all runs, when they share one set, wrapped to fit above the axes."""
    if runs["group"].nunique() != 1:
        return ""
    return "\n" + wrapped(f"({runs['group_label'].iloc[0]})", TITLE_LINE_CHARACTERS)
