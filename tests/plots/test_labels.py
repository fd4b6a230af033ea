"""What the figures and the table say their numbers are, read from the figure objects
and the table: every axis's unit (incomes in currency units, rates per five-year period
and annual, welfare in utils), runs named by what differs between them and never by a
parameter hash, and the table's columns aligned by what they hold."""
import math
import os
import re
import shutil

import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg

import people_files
import plot_results
from conftest import write_results
from plotting import people_figures
from plotting.labels import label
from results_files import MOMENTS
from test_plot_results import drawn_figures, markdown_rows

# What each axis must say, whatever the tool's tables of units say: (title of the panel, words of its label).
SWEEP_UNITS = {
    "prices_by_subsidy.png": [
        ("Wage", "currency units per efficiency unit of labour and five-year period"),
        ("Interest rate", "interest rate per five-year period"),
        ("Tax rate", "tax rate on gross wage earnings"),
        ("Iterations made", "equilibrium iterations made")],
    "moments_by_subsidy.png": [
        ("Education shares", "share of the first generation"),
        ("Career shares, ages 25 to 55", "share of working periods, ages 25 to 55"),
        ("Mean income by education", "currency units per person and five-year period, ages 25 to 55"),
        ("Mean income by career", "currency units per person and five-year period, ages 25 to 55"),
        ("Welfare", "utils: mean expected lifetime value"),
        ("Income Gini", "Gini coefficient of incomes")],
}


def words(text):
    return " ".join(text.split())


def panels_by_title(figure):
    return {axes.get_title(): axes for axes in figure.axes if axes.get_title()}


@pytest.mark.parametrize("name", sorted(SWEEP_UNITS))
def test_every_axis_states_its_unit(name, results_dirs):
    directories, _ = results_dirs("sweep")
    drawn, _ = drawn_figures(directories)
    panels = panels_by_title(drawn[name])
    for title, unit in SWEEP_UNITS[name]:
        assert unit in words(panels[title].get_ylabel()), (title, panels[title].get_ylabel())
    path = drawn_figures(results_dirs("settled_example")[0])[0]["equilibrium_path.png"]
    labels = [words(axes.get_ylabel()) for axes in path.axes]
    assert "Wage: after-tax wage, currency units per efficiency unit of labour and five-year period" in labels
    assert "Interest rate: interest rate per five-year period (marginal product of capital)" in labels


def annual(rate):
    return (1 + rate) ** 0.2 - 1


def annual_axes(figure):
    return figure.findobj(lambda a: a.get_gid() == "annual_rate_axis")


@pytest.mark.parametrize("scenario, name", [("sweep", "prices_by_subsidy.png"),
                                            ("settled_example", "equilibrium_path.png")])
def test_the_five_year_interest_rate_is_also_read_as_an_annual_rate(scenario, name, results_dirs):
    figure = drawn_figures(results_dirs(scenario)[0])[0][name]
    FigureCanvasAgg(figure).draw()  # the second scale takes its limits as it is drawn
    (right,) = annual_axes(figure)
    (rates,) = [axes for axes in figure.axes if right in axes.child_axes]
    assert "interest rate per five-year period" in words(rates.get_ylabel())
    assert "annual rate, (1 + rate)^(1/5) - 1" in words(right.get_ylabel())
    low, high = rates.get_ylim()
    assert right.get_ylim() == pytest.approx((annual(low), annual(high)), rel=1e-12)
    # Only the interest rate has the second scale.
    assert len(annual_axes(drawn_figures(results_dirs(scenario)[0])[0]["moments_by_subsidy.png"])) == 0


def test_one_subsidy_gives_the_interest_rate_per_five_years_and_a_year(results_dirs):
    directories, _ = results_dirs("settled_example")
    drawn, runs = drawn_figures(directories)
    run = runs.iloc[0]
    number = drawn["prices_by_subsidy.png"].findobj(lambda a: a.get_gid() == f"number:interest_rate|{run['run_id']}")
    rate = run["interest_rate"]
    assert number[0].get_text() == f"{rate:.6g} per five-year period ({100 * annual(rate):.3g} % a year)"


HASH = re.compile(r"\b[0-9a-f]{16}\b")


def every_text(figure):
    return [words(a.get_text()) for a in figure.findobj(lambda a: hasattr(a, "get_text")) if a.get_text().strip()]


def legend_texts(figure):
    return [words(t.get_text()) for legend in figure.findobj(lambda a: hasattr(a, "get_texts")) for t in
            legend.get_texts()]


def test_runs_of_other_options_at_one_subsidy_are_named_by_their_options(results_dirs):
    drawn, runs = drawn_figures(results_dirs("two_at_one_subsidy")[0])
    bars = drawn["moments_by_subsidy.png"]
    assert legend_texts(bars)[:2] == [
        "owner capital business-minus-own, damping 1.0, iteration cap 5: not an equilibrium (iteration cap)",
        "owner capital own-minus-business, damping 0.5, iteration cap 1000: settled"]
    # What both share is said once, over the panels.
    assert [text for text in every_text(bars) if text.startswith("Moments")] == [
        "Moments (subsidy 0.7, damped update, default parameters)"]
    # In the numbers and in the note of what is not drawn, by name too.
    capped = runs[runs["ended"] == "iteration-cap"].iloc[0]
    (welfare,) = bars.findobj(lambda a: a.get_gid() == f"number:welfare|{capped['run_id']}")
    assert welfare.get_text() == "-inf (owner capital business-minus-own, damping 1.0, iteration cap 5)"
    assert ("mean income elite college in 1 run (owner capital business-minus-own, damping 1.0, iteration cap 5)"
            in every_text(bars))
    for figure in drawn.values():
        assert not [text for text in every_text(figure) if HASH.search(text)]


def test_runs_of_one_parameter_set_say_whether_it_is_the_defaults(runs, model_files, tmp_path):
    path = [((18000.0, 0.33, 0.008), (18000.0, 0.33, 0.008), True)]
    for parameters, said in ((model_files.moment_rows[0]["parameters"], "default parameters"),
                             ("00000000000000aa", "parameters other than the defaults")):
        directory = write_results(tmp_path / parameters, [runs.run(0.5, path, "settled", parameters=parameters)],
                                  model_files)
        drawn, _ = drawn_figures([directory])
        assert words(drawn["equilibrium_path.png"].axes[0].get_title()).endswith(f", {said})")


def test_runs_of_two_parameter_sets_are_named_by_the_parameters_that_differ(runs, model_files, tmp_path):
    path = [((18000.0, 0.33, 0.008), (18000.0, 0.33, 0.008), True)]
    given = os.path.join(model_files.directory, "parameters.toml")
    calibrated = write_results(tmp_path / "calibrated", [runs.run(0.5, path, "settled")], model_files)
    shutil.copy(given, calibrated)
    changed = write_results(tmp_path / "changed", [runs.run(0.5, path, "settled", parameters="00000000000000aa")],
                            model_files)
    with open(given, encoding="utf-8") as file:
        text = file.read()
    assert "\ndiscount_factor = 0.815\n" in text
    with open(os.path.join(changed, "parameters.toml"), "w", encoding="utf-8") as file:
        file.write(text.replace("\ndiscount_factor = 0.815\n", "\ndiscount_factor = 0.8\n"))
    drawn, named = drawn_figures([calibrated, changed])
    assert sorted(named["run_name"]) == ["preferences.discount_factor 0.8", "preferences.discount_factor 0.815"]
    for figure in drawn.values():
        assert not [text for text in every_text(figure) if HASH.search(text)]
    assert "preferences.discount_factor 0.8: settled" in legend_texts(drawn["moments_by_subsidy.png"])


def test_runs_of_other_methods_are_named_by_them(results_dirs):
    _, named = drawn_figures(results_dirs("methods")[0])
    assert list(named["run_name"]) == [
        "subsidy 0.75, damping 0.5, damped update", "subsidy 0.8, adaptive damping, accelerated update",
        "subsidy 0.8, damping 0.5, damped update", "subsidy 0.85, adaptive damping, accelerated update"]


def test_the_table_aligns_numbers_right_and_words_left_and_gives_the_units(results_dirs, tmp_path):
    directories, _ = results_dirs("methods")
    assert plot_results.main([*directories, "--out", str(tmp_path / "figures")]) == 0
    with open(tmp_path / "figures" / "moments.md", encoding="utf-8") as file:
        text = file.read()
    table = [line for line in text.splitlines() if line.startswith("|")]
    labels = [cell.strip() for cell in table[0].strip("|").split("|")]
    aligned = table[1].strip("|").split("|")
    kinds = {label(column.name): column.kind for column in MOMENTS}
    assert len(labels) == len(aligned) == len(markdown_rows(tmp_path / "figures" / "moments.md")[0])
    for name, alignment in zip(labels, aligned):
        assert alignment == ("---:" if kinds[name] in ("real", "count") else ":---"), name
    units = dict(line[2:].split(": ", 1) for line in text.splitlines() if line.startswith("- "))
    by_column = {column: unit for columns, unit in units.items() for column in columns.split(", ")}
    assert by_column["Mean income college"] == "currency units per person and five-year period, ages 25 to 55"
    assert by_column["Wage"].startswith("currency units per efficiency unit of labour and five-year period")
    assert by_column["Interest rate"] == "per five-year period (the annual rate is (1 + rate)^(1/5) - 1)"
    assert by_column["Welfare"].startswith("utils")


def test_the_people_figures_give_amounts_in_currency_units(settled):
    _, runs = plot_results.read_runs([settled])
    profiles, _, arrays = people_files.read_people([settled], set(runs["run_id"]))
    figure = people_figures.draw_life_cycle_profiles(profiles, runs)
    labels = [words(axes.get_ylabel()) for axes in figure.axes if axes.get_ylabel()]
    assert labels == ["capital at the start of the period (currency units)",
                      "income per five-year period (currency units)",
                      "consumption per five-year period (currency units)"]
    policy = people_figures.draw_saving_policy(arrays, runs, plot_results.DEFAULT_POLICY_CELL)
    axes = policy.axes[0]
    FigureCanvasAgg(policy).draw()
    assert words(axes.get_xlabel()) == "capital at the start of the period (thousand currency units)"
    # The ticks in thousands of the amounts drawn.
    ticks = {tick.get_text(): tick.get_position()[0] for tick in axes.get_xticklabels() if tick.get_text()}
    assert all(math.isclose(float(text) * 1000, position) for text, position in ticks.items()), ticks
