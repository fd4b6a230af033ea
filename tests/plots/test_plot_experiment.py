"""The experiment's figures, checked on their data: each drawn series is the numbers of
the experiment's files, the range over the seed offsets is drawn only where there are
several, and input that cannot be drawn gives one line with the file and line."""
import os
import sys

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "scripts"))

import plot_experiment  # noqa: E402

QUANTITIES = ["wage", "interest_rate", "tax_rate", "balancing_tax_rate", "budget_deficit", "share_college",
              "welfare"]
GROUPS = [("everyone", "all"), ("education", "college"), ("initial_wealth_quintile", "1")]


def write_folder(folder, offsets=2, wage_value="17990.5", equilibrium="general"):
    folder.mkdir(exist_ok=True)
    rows = [",".join(plot_experiment.COMPARISON_COLUMNS)]
    for kind in ("general", "partial"):
        prices = "its own equilibrium" if kind == "general" else "the baseline's; the budget does not balance"
        for q, quantity in enumerate(QUANTITIES):
            value = wage_value if (quantity == "wage" and kind == "general") else str(1.0 + q)
            sd = "" if offsets == 1 else "0.1"
            rows.append(f"free college,{equilibrium if (q == 0 and kind == 'general') else kind},{prices},{quantity},{0.5 + q},{value},0.5,"
                        f"{10 + q},{sd},0.4,0.6,{sd},{9 + q},{11 + q},{offsets}")
    (folder / "comparison.csv").write_text("\n".join(rows) + "\n")
    rows = [",".join(plot_experiment.WELFARE_COLUMNS)]
    for kind in ("general", "partial"):
        for generation in (1, 2):
            for g, (group_kind, group) in enumerate(GROUPS):
                held = 2.0 + g + generation + (kind == "partial")
                sd = "" if offsets == 1 else "0.3"
                rows.append(f"free college,{kind},{generation},{group_kind},{group},1200,{held},{held - 0.01},"
                            f"1e-05,yes,{sd},{held - 1},{held + 1},{sd},{held - 1.5},{held + 0.5},1190,1210,{offsets}")
    (folder / "welfare.csv").write_text("\n".join(rows) + "\n")
    return folder


def artist(figure, gid):
    found = figure.findobj(lambda a: a.get_gid() == gid)
    assert len(found) == 1, (gid, len(found))
    return found[0]


def drawn(folder):
    return {name: draw() for name, draw in plot_experiment.figures(*plot_experiment.read_experiment(folder)).items()}


def test_every_series_is_the_numbers_of_the_files(tmp_path):
    figures = drawn(write_folder(tmp_path / "experiment"))
    cev = figures["cev_by_group.png"]
    held = artist(cev, "cev|free college|2|partial|held")
    assert list(held.get_ydata()) == [5.0, 6.0, 7.0]
    reoptimised = artist(cev, "cev|free college|1|general|reoptimised")
    assert list(reoptimised.get_ydata()) == [2.99, 3.99, 4.99]
    assert {axes.get_ylabel() for axes in cev.axes} == {"CEV %"}  # in percent of consumption
    band = artist(cev, "band|free college|1|general|reoptimised").get_segments()
    assert [list(segment[:, 1]) for segment in band] == [[1.5, 3.5], [2.5, 4.5], [3.5, 5.5]]
    moments = figures["moment_changes.png"]
    bars = moments.findobj(lambda a: a.get_gid() == "moments|free college|partial")
    assert [bar.get_width() for bar in bars] == [15.0, 16.0]  # share_college and welfare, percent
    assert {axes.get_xlabel() for axes in moments.axes} == {"% change against the baseline"}
    prices = figures["prices.png"]
    assert list(artist(prices, "prices|wage").get_ydata()) == [0.5, 17990.5]  # the baseline, the reform
    assert list(artist(prices, "balancing_tax_rate").get_ydata()) == [4.0]


def test_one_seed_offset_draws_no_band(tmp_path):
    cev = drawn(write_folder(tmp_path / "experiment", offsets=1))["cev_by_group.png"]
    assert not cev.findobj(lambda a: str(a.get_gid()).startswith("band|"))


@pytest.mark.parametrize("change, expected", [
    (lambda f: (f / "welfare.csv").write_text("reform,equilibrium\nx,general\n"),
     "welfare.csv:1: header: expected " + ",".join(plot_experiment.WELFARE_COLUMNS) + " first"),
    (lambda f: write_folder(f, wage_value="17990.5x"), "comparison.csv:2: reform_value: not a number: '17990.5x'"),
    (lambda f: write_folder(f, wage_value="1e400"), "comparison.csv:2: reform_value: beyond what can be drawn: 1e400"),
    (lambda f: write_folder(f, equilibrium="both"),
     "comparison.csv:2: equilibrium: not one of general, partial: 'both'"),
    (lambda f: (f / "comparison.csv").unlink(), "comparison.csv: cannot be read: No such file or directory"),
])
def test_input_that_cannot_be_drawn_is_one_line_with_its_file_and_line(tmp_path, capsys, change, expected):
    folder = write_folder(tmp_path / "experiment")
    change(folder)
    assert plot_experiment.main([str(folder), "--out", str(tmp_path / "figures")]) == 1
    assert capsys.readouterr().err == f"plot_experiment: {folder}/{expected}\n"
    assert not (tmp_path / "figures").exists()


def test_the_figures_are_written_and_an_output_that_is_a_folder_is_refused(tmp_path, capsys):
    folder = write_folder(tmp_path / "experiment")
    figures = tmp_path / "figures"
    assert plot_experiment.main([str(folder), "--out", str(figures)]) == 0
    assert sorted(os.listdir(figures)) == sorted(plot_experiment.OUTPUTS)
    (figures / "prices.png").unlink()
    (figures / "prices.png").mkdir()
    assert plot_experiment.main([str(folder), "--out", str(figures)]) == 1
    assert "prices.png: exists and is not a regular file" in capsys.readouterr().err
