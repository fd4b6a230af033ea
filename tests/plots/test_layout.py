"""Every figure reads: no text drawn over another, nothing cut off at the figure's edge,
for 1, 2 and 21 runs (and the other scenarios), the people's figures and the
estimation's; and the check itself finds what it is there to find."""
import pandas as pd
import pytest
from matplotlib.figure import Figure

import people_files
import plot_estimation
import plot_results
from conftest import SCENARIOS, assert_readable
from plotting import people_figures
from plotting.layout import layout_problems
from test_plot_estimation import large_estimation, write_folder


def figure_with(draw):
    figure = Figure(figsize=(4, 3))
    draw(figure)
    return figure


def two_texts_over_each_other(figure):
    axes = figure.add_subplot()
    axes.text(0.5, 0.5, "first text")
    axes.text(0.52, 0.51, "second text")


def a_title_past_the_edge(figure):
    figure.add_subplot().set_title("a title much longer than the four inches of the figure it is over")


def a_legend_under_the_figure(figure):
    axes = figure.add_subplot()
    axes.plot([0, 1], label="line")
    axes.legend(loc="upper left", bbox_to_anchor=(0, -0.3))


def a_text_cut_by_its_axes(figure):
    figure.add_subplot().text(0.9, 0.5, "clipped text", clip_on=True)


def crowded_tick_labels(figure):
    axes = figure.add_subplot()
    axes.set_xticks(range(5), ["category name"] * 5)
    axes.set_xlim(-1, 5)


def ticks_out_of_view(figure):
    """Labels matplotlib keeps for ticks it does not draw, and an axes without axes."""
    axes = figure.add_subplot(121)
    axes.set_xticks([-5, 0, 0.5, 1, 5], ["far left", "0", "0.5", "1", "far right"])
    axes.set_xlim(0, 1)
    hidden = figure.add_subplot(122)
    hidden.set_yticks([0.5], ["a label drawn over the other axes"])
    hidden.axis("off")


PLANTED = [
    (two_texts_over_each_other, "text 'first text' and text 'second text' overlap"),
    (a_title_past_the_edge, "text 'a title much longer than the four inches of the figure it is over' passes the "
                            "figure's edge"),
    (a_legend_under_the_figure, "Legend passes the figure's edge"),
    (a_text_cut_by_its_axes, "text 'clipped text' is cut by its clip box"),
    (crowded_tick_labels, "text 'category name' and text 'category name' overlap"),
]


@pytest.mark.parametrize("draw, problem", PLANTED, ids=[case[0].__name__ for case in PLANTED])
def test_the_check_finds_texts_over_each_other_and_what_is_cut_off(draw, problem):
    problems = layout_problems(figure_with(draw))
    assert any(line.startswith(problem) for line in problems), problems


def test_the_check_counts_only_what_is_drawn():
    assert layout_problems(figure_with(ticks_out_of_view)) == []


def drawn_results(directories):
    ge, runs = plot_results.read_runs(directories)
    return plot_results.figures(ge, runs)


@pytest.mark.parametrize("scenario", sorted(SCENARIOS))
def test_every_results_figure_reads(scenario, results_dirs):
    """1 run (settled_example), 2 at one subsidy and at two, 4 of mixed options, 21 of a sweep."""
    directories, _ = results_dirs(scenario)
    for name, draw in drawn_results(directories).items():
        assert_readable(draw(), name)


class SamePanel:
    """The settled run's panel rows as the rows of each run drawn."""

    def __init__(self, panels, run_id, run_ids):
        self.panels, self.run_id, self.ids = panels, run_id, set(run_ids)

    def run_ids(self):
        return self.ids

    def rows(self, _run_id):
        return self.panels.rows(self.run_id)


def people_of(settled, runs):
    """The settled run's people's files standing for each of the runs."""
    _, own = plot_results.read_runs([settled])
    profiles, panels, arrays = people_files.read_people([settled], set(own["run_id"]))
    (run_id,) = own["run_id"]
    copies = pd.concat([profiles.assign(run_id=other) for other in runs["run_id"]], ignore_index=True)
    return copies, SamePanel(panels, run_id, runs["run_id"]), {other: arrays[run_id] for other in runs["run_id"]}


@pytest.mark.parametrize("scenario", ["settled_example", "two_at_one_subsidy", "two_subsidies", "sweep"])
def test_every_people_figure_reads(scenario, settled, results_dirs):
    directories, _ = results_dirs(scenario)
    _, runs = plot_results.read_runs(directories)
    for name, draw in plot_results.people_figures(people_of(settled, runs), runs).items():
        assert_readable(draw(), name)
    assert len(people_figures.shown_runs(runs)) == min(len(runs), people_figures.MAX_SIDE_BY_SIDE)


@pytest.mark.parametrize("make", ["small", "large", "with_standard_errors"])
def test_every_estimation_figure_reads(make, tmp_path):
    folder = tmp_path / "estimation"
    if make == "small":
        write_folder(folder)
    else:
        large_estimation(folder, standard_errors=make == "with_standard_errors")
    for name, draw in plot_estimation.figures(*plot_estimation.read_estimation(folder)).items():
        assert_readable(draw(), name)
