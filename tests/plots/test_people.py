"""The people's files of real runs: the 28 moments and the profiles computed again from
the panel by the rules of docs/panel.md equal the program's own bit for bit; the arrays
read back with h5py agree, state by state, with the choices the people made; and the
people's figures draw what the files hold."""
import math
import os
import shutil
import subprocess

import h5py
import numpy as np
import pandas as pd
import pytest

import people_files
import plot_results
from conftest import MOMENT_NAMES, SCRIPT, model_run
from plotting import people_figures

DEFAULT = ["--subsidies", "0.7", "--panel"]  # the model's own options: its prices stop being numbers
SEVERAL = ["--subsidies", "0.3,0.5,0.7,0.9,1", "--max-iterations", "1", "--owner-capital", "own-minus-business",
           "--damping", "0.5", "--panel", "--arrays"]
WELFARE_SHIFT = 10.133  # welfare.shift of the default parameters
WORKING, TRANSFER_PERIOD, LAST_PERIOD = 9, 6, 16


@pytest.fixture(scope="session")
def default(tmp_path_factory):
    return model_run(DEFAULT, tmp_path_factory.mktemp("default"))


@pytest.fixture(scope="session")
def several(tmp_path_factory):
    return model_run(SEVERAL, tmp_path_factory.mktemp("several"))


def same(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def moments_of(directory):
    """moments.csv by run_id, every number as the double written."""
    return {row["run_id"]: row for _, row in pd.read_csv(os.path.join(directory, "moments.csv"),
                                                          float_precision="round_trip").iterrows()}


@pytest.mark.parametrize("which", ["settled", "default"])
def test_the_28_moments_computed_from_the_panel_are_the_models(which, request):
    directory = request.getfixturevalue(which)
    panel = people_files.read_panel(os.path.join(directory, "panel.csv.gz"))
    written = moments_of(directory)
    assert set(panel["run_id"]) == set(written)
    for run_id, rows in panel.groupby("run_id"):
        computed = people_files.moments_from_panel(rows, WELFARE_SHIFT)
        differ = [(name, value, written[run_id][name]) for name, value in zip(MOMENT_NAMES, computed)
                  if not same(value, written[run_id][name])]
        assert not differ, differ
    if which == "default":  # the prices are not numbers: so are some moments, by the same rules
        assert any(math.isnan(v) for v in written[run_id][MOMENT_NAMES])


@pytest.mark.parametrize("which", ["settled", "several"])
def test_the_profiles_computed_from_the_panel_are_profiles_csv(which, request):
    directory = request.getfixturevalue(which)
    panel = people_files.read_panel(os.path.join(directory, "panel.csv.gz"))
    profiles = people_files.read_profiles(os.path.join(directory, "profiles.csv"))
    assert set(profiles["run_id"]) == set(panel["run_id"])
    for run_id, rows in panel.groupby("run_id"):
        mine = profiles[profiles["run_id"] == run_id]
        computed = people_files.profiles_from_panel(rows)
        assert len(computed) == len(mine) == 27  # per generation its ages, then all of them
        for (generation, period, values), (_, row) in zip(computed, mine.iterrows()):
            assert row["generation"] == generation
            assert (math.isnan(row["period"]) if period is None else row["period"] == period)
            differ = [(name, value, row[name]) for name, value in zip(people_files.PROFILE_COLUMNS[5:], values)
                      if not same(value, row[name])]
            assert not differ, (generation, period, differ)


def option_slot(career, business_in, period):
    """The stored option a career lives: 0 worker or pension, 1 unincorporated, 2 incorporated
    entered, 3 incorporated continued."""
    continued = business_in == 1 if period < WORKING else business_in == 2
    return np.where(career == 2, np.where(continued, 3, 2), career)


def career_decision(vw, vn, vi, tn, ti):
    """The taste shocks' choice between the stored options: ties between the worker and a
    business go to the business, between the businesses to the unincorporated one."""
    n, i = tn + vn, ti + vi
    return np.where((vw > n) & (vw > i), 0, np.where(n >= i, 1, 2))


def test_the_arrays_read_back_hold_the_people_s_choices(settled):
    panel = people_files.read_panel(os.path.join(settled, "panel.csv.gz"))
    with h5py.File(os.path.join(settled, "arrays.h5"), "r") as arrays:
        run = arrays["run_1"]
        assert run.attrs["run_id"] == panel["run_id"].iloc[0]
        assert run.attrs["ended"] == "settled"
        grids = arrays["grids"]
        value = run["working_age/value"]
        assert [d.label for d in value.dims] == ["period", "education", "ability_employee", "ability_non_incorp",
                                                 "ability_incorp", "capital", "option"]
        assert list(value.dims[5][0][:]) == [10000.0 * k - 60000.0 for k in range(67)]
        assert list(value.dims[2][0][:]) == list(grids["ability_employee"][:])
        tastes = {name: grids[name][:] for name in ["taste_non_incorp", "taste_incorp", "taste_college", "taste_elite"]}
        checked = 0
        for generation, period in [(g, t) for g in (1, 2) for t in range(LAST_PERIOD)]:
            rows = panel[(panel["generation"] == generation) & (panel["period"] == period) & (panel["career"] >= 0)]
            if rows.empty:
                continue
            if generation == 2 and period == TRANSFER_PERIOD:
                # The first generation lived the last iteration's solution, the children the
                # one whose age 50 was solved again with the transfer.
                values = run["age_50_with_transfer/value"][()]
                nexts = run["age_50_with_transfer/next_capital_index"][()]
            elif period < WORKING:
                values = run["working_age/value"][period]
                nexts = run["working_age/next_capital_index"][period]
            else:
                values = run["retirement/value"][period - WORKING]
                nexts = run["retirement/next_capital_index"][period - WORKING]
            state = (rows["education"], rows["ability_employee_index"], rows["ability_non_incorp_index"],
                     rows["ability_incorp_index"], rows["capital_index"])
            state = tuple(np.asarray(s, dtype=int) for s in state)
            career = rows["career"].to_numpy()
            business_in = rows["business_in"].to_numpy()
            slot = option_slot(career, business_in, period)
            shock = np.where(rows["shock_index"] >= 0, rows["shock_index"], 0).astype(int)  # the pension's are equal
            assert (nexts[state + (slot, shock)] == rows["next_capital_index"].to_numpy()).all(), (generation, period)
            options = values[state]
            incorp = option_slot(np.full(len(rows), 2), business_in, period)
            decided = career_decision(options[:, 0], options[:, 1], options[np.arange(len(rows)), incorp],
                                      tastes["taste_non_incorp"][rows["taste_non_incorp_index"]],
                                      tastes["taste_incorp"][rows["taste_incorp_index"]])
            if period >= WORKING:  # a retiree who carried no business in has only the pension
                decided = np.where(business_in == 0, 0, decided)
            assert (decided == career).all(), (generation, period)
            checked += len(rows)
        assert checked > 100000
        # Each person's initial value is the schooling solution's at its initial state.
        first = panel[panel["period"] == 0]
        ability = tuple(np.asarray(first[c], dtype=int) for c in
                        ["ability_employee_index", "ability_non_incorp_index", "ability_incorp_index"])
        own = first["capital_index"].to_numpy()
        family = first["family_capital_index"].to_numpy()
        school = run["schooling"]
        for name in ("college_value", "elite_value"):
            assert [d.label for d in school[name].dims] == ["ability_employee", "ability_non_incorp", "ability_incorp",
                                                            "capital", "family_capital"], name
        no_college = school["no_college_value"][()][ability + (own,)]
        at = ability + (own, family)
        college = tastes["taste_college"][first["taste_college_index"]] + school["college_value"][()][at]
        elite = tastes["taste_elite"][first["taste_elite_index"]] + school["elite_value"][()][at]
        chosen = np.where((no_college > college) & (no_college > elite), no_college,
                          np.where(college > elite, college, elite))
        assert (chosen == first["initial_value"].to_numpy()).all()
        # What each parent hands on, where the career re-read at 50 drew the shock of the one lived.
        parents = panel[(panel["period"] == TRANSFER_PERIOD) & (panel["generation"] == 1)
                        & (panel["career_at_transfer"] == panel["career"])]
        state = tuple(np.asarray(parents[c], dtype=int) for c in ["education", "ability_employee_index",
                      "ability_non_incorp_index", "ability_incorp_index", "capital_index"])
        slot = option_slot(parents["career"].to_numpy(), parents["business_in"].to_numpy(), TRANSFER_PERIOD)
        given = run["age_50_with_transfer/transfer_index"][()][state + (slot, parents["shock_index"].to_numpy())]
        assert (np.where(given < 0, 0, given) == parents["transfer_given_index"].to_numpy()).all()
        assert len(parents) > 5000


def figure_data(figure, gid):
    found = figure.findobj(lambda a: a.get_gid() == gid)
    assert len(found) == 1, gid
    return found[0]


def people_of(directory):
    ge, runs = plot_results.read_runs([directory])
    return runs, people_files.read_people([directory], set(runs["run_id"]))


def test_the_people_figures_draw_what_the_files_hold(settled):
    runs, (profiles, panels, arrays) = people_of(settled)
    run_id = runs["run_id"].iloc[0]
    figure = people_figures.draw_life_cycle_profiles(profiles, runs)
    for generation in (1, 2):
        rows = profiles[(profiles["generation"] == generation) & profiles["period"].notna()]
        for name in ["capital", "income", "consumption"]:
            median = figure_data(figure, f"median:{name}|{generation}|{run_id}")
            assert list(median.get_xdata()) == list(rows["age"])
            assert list(median.get_ydata()) == list(rows[f"{name}_p50"])
            assert list(figure_data(figure, f"mean:{name}|{generation}|{run_id}").get_ydata()) == list(rows[f"{name}_mean"])
            band = figure_data(figure, f"p10-p90:{name}|{generation}|{run_id}").get_paths()[0].vertices[:, 1]
            assert set(rows[f"{name}_p90"]) <= set(band) and set(rows[f"{name}_p10"]) <= set(band)
    figure = people_figures.draw_career_shares(profiles, runs)
    rows = profiles[(profiles["generation"] == 1) & profiles["period"].notna()]
    school = figure_data(figure, f"share_school|1|{run_id}").get_paths()[0].vertices[:, 1]
    assert set(rows["share_school"]) <= set(school)
    pension = figure_data(figure, f"share_pension|1|{run_id}").get_paths()[0].vertices[:, 1]
    below = rows["share_school"] + rows["share_worker"]
    assert set(below + rows["share_pension"]) <= set(pension)
    figure = people_figures.draw_wealth_lorenz(panels, runs)
    capital = np.sort(panels.rows(run_id).query("generation == 1")["capital"].to_numpy())
    curve = figure_data(figure, f"lorenz|1|{run_id}")
    people, held = curve.get_xdata(), curve.get_ydata()
    assert (people[0], held[0], people[-1], held[-1]) == (0.0, 0.0, 1.0, 1.0)
    at = (np.asarray(people[1:]) * len(capital)).round().astype(int)
    assert np.allclose(held[1:], np.cumsum(capital)[at - 1] / capital.sum(), rtol=0, atol=1e-12)
    figure = people_figures.draw_saving_policy(arrays, runs, (1, 2, 4, 3))
    with h5py.File(os.path.join(settled, "arrays.h5"), "r") as file:
        chosen = file["run_1/working_age/next_capital_index"][5, 1, 2, 4, 3, :, 0, 3]
        line = figure_data(figure, f"policy|5|{run_id}")
        assert list(line.get_ydata()) == [10000.0 * k - 60000.0 for k in chosen]


def test_several_runs_are_drawn_four_side_by_side_spread_over_the_subsidies(several):
    runs, (profiles, panels, arrays) = people_of(several)
    assert len(runs) == 5
    shown = people_figures.shown_runs(runs)
    assert list(shown["subsidy"]) == [0.3, 0.5, 0.9, 1.0]
    for figure in [people_figures.draw_life_cycle_profiles(profiles, runs),
                   people_figures.draw_career_shares(profiles, runs),
                   people_figures.draw_wealth_lorenz(panels, runs),
                   people_figures.draw_saving_policy(arrays, runs, plot_results.DEFAULT_POLICY_CELL)]:
        gids = {a.get_gid() for a in figure.findobj(lambda a: a.get_gid() is not None)}
        drawn = {gid.split("|")[-1] for gid in gids}
        assert drawn == set(shown["run_id"])
        assert any("4 of 5 runs" in text.get_text() for text in figure.texts)


def test_the_plot_tool_draws_the_people_figures_where_their_files_are(settled, tmp_path):
    result = subprocess.run(["/usr/bin/python3", SCRIPT, settled, "--out", str(tmp_path / "figures")],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert sorted(os.listdir(tmp_path / "figures")) == sorted(plot_results.OUTPUTS + plot_results.PEOPLE_OUTPUTS)
    # Without the people's files, the tool's outputs are what they were.
    bare = tmp_path / "bare"
    bare.mkdir()
    for name in ["ge_path.csv", "moments.csv", "parameters.toml"]:
        shutil.copy(os.path.join(settled, name), bare)
    result = subprocess.run(["/usr/bin/python3", SCRIPT, str(bare), "--out", str(tmp_path / "bare_figures")],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert sorted(os.listdir(tmp_path / "bare_figures")) == sorted(plot_results.OUTPUTS)
    # A profiles file that is not the model's is named, and nothing is drawn.
    with open(bare / "profiles.csv", "w", encoding="utf-8") as file:
        file.write("run_id,run,generation\n")
    result = subprocess.run(["/usr/bin/python3", SCRIPT, str(bare), "--out", str(tmp_path / "refused")],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 1
    assert result.stderr.startswith(f"plot_results: {bare}/profiles.csv, line 1: missing columns period")
    assert not os.path.exists(tmp_path / "refused")
