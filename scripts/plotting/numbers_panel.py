"""A panel of numbers: per quantity a heading (its name and unit) and one line per run,
in the run's colour, stacked from the top at fixed heights in points, so that no two
lines meet whatever the values and however many runs there are."""
from dataclasses import dataclass

from plotting.drawing import characters_in
from plotting.labels import wrapped

HEADING_POINTS = 9
VALUE_POINTS = 11
LINE_SPACING = 1.25
# Points between a heading and its values, and between one quantity and the next.
AFTER_HEADING = 3
AFTER_QUANTITY = 10


@dataclass
class Quantity:
    heading: str
    values: list       # per run: (text, colour, gid)


def wrapped_lines(text, points, inches):
    return wrapped(" ".join(text.split()), characters_in(inches, points))


def line_points(text, points):
    return (text.count("\n") + 1) * points * LINE_SPACING


class NumbersPanel:
    """The quantities laid out for a panel `inches` wide; `height` is the inches they need."""

    def __init__(self, quantities, inches, title=""):
        self.title = title
        self.lines = []  # (text, points, weight, colour, gid, top in points below the panel's top)
        top = 0.0
        for quantity in quantities:
            heading = wrapped_lines(quantity.heading, HEADING_POINTS, inches)
            self.lines.append((heading, HEADING_POINTS, "normal", "black", None, top))
            top += line_points(heading, HEADING_POINTS) + AFTER_HEADING
            for text, colour, gid in quantity.values:
                value = wrapped_lines(text, VALUE_POINTS, inches)
                self.lines.append((value, VALUE_POINTS, "bold", colour, gid, top))
                top += line_points(value, VALUE_POINTS)
            top += AFTER_QUANTITY
        self.height = top / 72 + 0.5

    def draw(self, axes):
        axes.axis("off")
        for text, points, weight, colour, gid, top in self.lines:
            note = axes.annotate(text, xy=(0, 1), xycoords="axes fraction", xytext=(0, -top),
                                 textcoords="offset points", va="top", ha="left", fontsize=points,
                                 weight=weight, color=colour, linespacing=LINE_SPACING, gid=gid)
            # Sized by `height`: the panel's frame, not these lines, sets the layout.
            note.set_in_layout(False)
        if self.title:
            axes.set_title(self.title, loc="left")
