"""Whether a figure reads: no text drawn over another text, nothing cut off at the
figure's edge or by its clip box. Measured on the figure as it is drawn, from the
extents matplotlib's renderer gives each artist, at the resolution the figures are
written at; so it holds for the PNG file.

    from plotting.layout import layout_problems
    assert not layout_problems(figure), layout_problems(figure)

Any figure of the tools can be checked this way, whatever draws it."""
from matplotlib.axis import Axis
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.legend import Legend
from matplotlib.offsetbox import AnchoredOffsetbox
from matplotlib.text import Text

from plotting.drawing import DPI

# Pixels two extents may share, or one may pass the edge by, before it counts: the
# renderer rounds positions to whole pixels.
TOLERANCE = 1.0


def drawn_ticks(axis):
    """The ticks an axis draws: those inside its view limits. matplotlib keeps labels of
    ticks outside them, which it does not draw."""
    update = getattr(axis, "_update_ticks", None)
    return update() if update else axis.get_major_ticks() + axis.get_minor_ticks()


def drawn_artists(artist, seen=None):
    """The artist and every visible artist drawn beneath it, each once (a legend added as
    an artist is also the axes' legend)."""
    seen = set() if seen is None else seen
    if not artist.get_visible() or id(artist) in seen:
        return
    seen.add(id(artist))
    yield artist
    if isinstance(artist, Axis):
        if not artist.axes.axison:
            return
        children = [artist.label, artist.offsetText, *drawn_ticks(artist)]
    else:
        children = artist.get_children()
    for child in children:
        yield from drawn_artists(child, seen)


def describe(artist):
    if isinstance(artist, Text):
        return f"text {' '.join(artist.get_text().split())!r}"
    return type(artist).__name__


def overlap(a, b):
    """Width and height of the intersection of two extents (negative when apart)."""
    return min(a.x1, b.x1) - max(a.x0, b.x0), min(a.y1, b.y1) - max(a.y0, b.y0)


def outside(extent, box):
    """How far an extent passes the edges of a box, in pixels; 0 when within."""
    return max(box.x0 - extent.x0, extent.x1 - box.x1, box.y0 - extent.y0, extent.y1 - box.y1, 0.0)


def clip_box_of(text):
    """The box a text is clipped to, or None when it is not clipped."""
    if not text.get_clip_on():
        return None
    if text.get_clip_box() is not None:
        return text.get_clip_box()
    path = text.get_clip_path()
    return path.get_fully_transformed_path().get_extents() if path is not None else None


def layout_problems(figure, dpi=DPI):
    """Each place the drawn figure does not read, as a line: two texts over each other,
    a text, legend, offset box or axes passing the figure's edge, a text cut by its clip
    box. Draws the figure at `dpi` (the tools' resolution) to measure it."""
    figure.set_dpi(dpi)
    canvas = FigureCanvasAgg(figure)
    canvas.draw()
    renderer = canvas.get_renderer()
    page = figure.bbox
    texts, boxes = [], []
    for artist in drawn_artists(figure):
        if isinstance(artist, Text) and artist.get_text().strip():
            texts.append((artist, artist.get_window_extent(renderer)))
        elif isinstance(artist, (Legend, AnchoredOffsetbox)) or artist in figure.axes:
            boxes.append((artist, artist.get_window_extent(renderer)))
    problems = []
    for artist, extent in texts + boxes:
        beyond = outside(extent, page)
        if beyond > TOLERANCE:
            problems.append(f"{describe(artist)} passes the figure's edge by {beyond:.0f} px")
    for text, extent in texts:
        box = clip_box_of(text)
        if box is not None and outside(extent, box) > TOLERANCE:
            problems.append(f"{describe(text)} is cut by its clip box")
    for index, (first, a) in enumerate(texts):
        for second, b in texts[index + 1:]:
            width, height = overlap(a, b)
            if width > TOLERANCE and height > TOLERANCE:
                problems.append(f"{describe(first)} and {describe(second)} overlap ({width:.0f} x {height:.0f} px)")
    return problems
