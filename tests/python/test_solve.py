"""household.solve against the command line's files, bit for bit, and what a result holds."""
import gc
import gzip
import os
import threading
import time

import numpy as np
import pandas as pd
import pytest

import household
from conftest import (DEFAULT_SUBSIDIES, SETTLED, CommandLineRun, moments_from_line, program_line, read_table,
                      run_model, same_numbers)


def test_settled_example_is_the_command_lines(settled, settled_command_line):
    cli = settled_command_line
    assert cli.status == 0 and settled.settled and settled.ended == "settled" and settled.iterations == 9
    # The moments are moments.csv's 17-digit values, read back, bit for bit.
    assert list(settled.moments.index) == list(household.MOMENT_NAMES)
    assert same_numbers(settled.moments, moments_from_line(cli.moment_lines[1]))
    # The whole tables too: every column of ge_path.csv and of the moments row.
    pd.testing.assert_frame_equal(settled.path, cli.path, check_exact=True)
    pd.testing.assert_frame_equal(settled.row, cli.moments, check_exact=True)
    assert tuple(settled.prices) == tuple(cli.moments.loc[0, ["wage", "interest_rate", "tax_rate"]])
    assert tuple(settled.updated) == tuple(cli.moments.loc[0, ["updated_wage", "updated_interest_rate",
                                                               "updated_tax_rate"]])
    assert settled.run_id == cli.moments.loc[0, "run_id"]
    # The progress lines are the program's standard output.
    assert settled.progress_lines == cli.stdout.splitlines()
    assert settled.warnings == []


def test_panel_and_profiles_are_the_command_lines(settled, settled_command_line):
    results = os.path.join(settled_command_line.directory, "results")
    with gzip.open(os.path.join(results, "panel.csv.gz"), "rt", encoding="utf-8") as panel:
        expected_panel = household._table(panel.read())
    pd.testing.assert_frame_equal(settled.panel, expected_panel, check_exact=True)
    pd.testing.assert_frame_equal(settled.profiles, read_table(os.path.join(results, "profiles.csv")),
                                  check_exact=True)


def test_default_run_is_the_command_lines(tmp_path):
    cli = CommandLineRun(tmp_path, [])
    assert cli.status == 2
    warnings = []
    for run, subsidy in enumerate(DEFAULT_SUBSIDIES, start=1):
        result = household.solve(subsidy=subsidy)
        assert result.ended == "not-a-number"
        assert same_numbers(result.moments, moments_from_line(cli.moment_lines[run]))
        expected_path = cli.path[cli.path["run"] == run].drop(columns="run").reset_index(drop=True)
        pd.testing.assert_frame_equal(result.path.drop(columns="run"), expected_path, check_exact=True)
        warnings += result.warnings
    assert ["household_model: " + line for line in warnings] == cli.stderr.splitlines()


def arrays_bytes(result):
    return {name: array.tobytes() for name, array in result.arrays.items()}


def test_results_do_not_depend_on_the_threads():
    one = household.solve(max_iterations=2, threads=1, **SETTLED)
    four = household.solve(max_iterations=2, threads=4, **SETTLED)
    assert one.ended == "iteration-cap" and one.iterations == 2
    assert same_numbers(one.moments, four.moments)
    pd.testing.assert_frame_equal(one.path, four.path, check_exact=True)
    assert arrays_bytes(one) == arrays_bytes(four)


# Each bad option, as household_model refuses it on its command line.
BAD_OPTIONS = [
    (dict(subsidy=1.5), "--subsidies=1.5"),
    (dict(subsidy=float("nan")), "--subsidies=nan"),
    (dict(owner_capital="own"), "--owner-capital=own"),
    (dict(damping=0), "--damping=0"),
    (dict(damping=1.5), "--damping=1.5"),
    (dict(damping="slow"), "--damping=slow"),
    (dict(equilibrium="newton"), "--equilibrium=newton"),
    (dict(start_prices=(21000, 0, 0)), "--start-prices=21000,0,0"),
    (dict(start_prices=(21000, 0.2, 1)), "--start-prices=21000,0.2,1"),
    (dict(start_prices=(21000, 0.2)), "--start-prices=21000,0.2"),
    (dict(start_prices="last"), "--start-prices=last"),
    (dict(max_iterations=0), "--max-iterations=0"),
    (dict(max_iterations=2.5), "--max-iterations=2.5"),
    (dict(threads=2000), "--threads=2000"),
]


@pytest.mark.parametrize("options, argument", BAD_OPTIONS, ids=[a for _, a in BAD_OPTIONS])
def test_bad_option_raises_the_programs_line(tmp_path, options, argument):
    status, _, stderr = run_model(tmp_path, argument)
    assert status == 64
    subsidy = options.pop("subsidy", 0.7)
    with pytest.raises(ValueError) as raised:
        household.solve(subsidy=subsidy, **options)
    assert str(raised.value) == program_line(stderr)


@pytest.mark.parametrize("options", [dict(subsidy="0.7"), dict(damping=[0.5]), dict(max_iterations="3"),
                                     dict(owner_capital=1), dict(progress="yes"), dict(parameters=[1, 2])])
def test_option_of_the_wrong_python_type_raises_type_error(options):
    with pytest.raises(TypeError):
        household.solve(**options)


def test_arrays_are_read_only_views_that_keep_the_run_alive():
    result = household.solve(max_iterations=1, threads=4, **SETTLED)
    arrays = result.arrays
    assert set(arrays) == set(result.dims)
    for name, array in arrays.items():
        assert array.ndim == len(result.dims[name]) and not array.flags.writeable
        with pytest.raises(ValueError):
            array.flat[0] = 0
    # No copy: every reading shows the same memory.
    again = result.arrays
    assert all(np.shares_memory(arrays[name], again[name]) for name in arrays)
    # Each view reads its own field: capital indices are -1 (nothing affordable) or on
    # the grid and spread over it, the pension's seven next capitals are one, a
    # worker's value at zero capital is a number.
    for name in ("retirement_next_capital", "working_next_capital", "college_next_capital", "elite_next_capital"):
        assert arrays[name].min() >= -1 and arrays[name].max() <= 66
        assert len(np.unique(arrays[name])) > 10, name
    pension = arrays["retirement_next_capital"][..., 0, :]
    assert (pension == pension[..., :1]).all()
    assert np.isfinite(arrays["working_value"][:, :, :, :, :, 6, 0]).all()
    assert not np.array_equal(arrays["college_value"], arrays["elite_value"])
    copied = arrays["working_value"].copy()
    del result, again
    gc.collect()
    assert np.array_equal(arrays["working_value"], copied)  # the views still hold the run


def test_a_results_memory_goes_with_it():
    before = household._household._live_results()
    result = household.solve(max_iterations=1, threads=4, **SETTLED)
    view = result.arrays["college_value"]
    assert household._household._live_results() == before + 1
    del result
    gc.collect()
    assert household._household._live_results() == before + 1  # a view still holds the solution
    del view
    gc.collect()
    assert household._household._live_results() == before  # the solution's arrays released with it


def task_count():
    return len(os.listdir("/proc/self/task"))


def test_the_gil_is_released_and_the_threads_are_the_calls():
    # Another Python thread counts this process's threads while a solve runs: it can
    # see the model's thread and its workers only if it runs Python while the model does.
    counts, done = [], threading.Event()

    def look():
        while not done.is_set():
            counts.append(task_count())
            time.sleep(0.001)

    looker = threading.Thread(target=look)
    before = task_count() + 1  # with the looker's own
    looker.start()
    household.solve(max_iterations=1, threads=3, **SETTLED)
    done.set()
    looker.join()
    assert max(counts) == before + 3  # the model's thread and its two workers, a team of 3


def test_two_solves_at_once_give_each_ones_numbers():
    # Two different runs in two threads, their second generations (which draw from
    # the seeded generators) started together; each gives the numbers it gives alone.
    together = threading.Barrier(2, timeout=120)

    def progress(line):
        if line == "Simulate the second generation":
            together.wait()

    results = {}

    def solve(subsidy):
        results[subsidy] = household.solve(subsidy=subsidy, max_iterations=1, threads=2, progress=progress, **SETTLED)

    runs = [threading.Thread(target=solve, args=(subsidy,)) for subsidy in (0.7, 0.3)]
    for run in runs:
        run.start()
    for run in runs:
        run.join()
    assert not np.shares_memory(results[0.7].arrays["working_value"], results[0.3].arrays["working_value"])
    for subsidy, result in results.items():
        alone = household.solve(subsidy=subsidy, max_iterations=1, threads=2, **SETTLED)
        assert same_numbers(result.moments, alone.moments)
        pd.testing.assert_frame_equal(result.path, alone.path, check_exact=True)


def test_start_prices_from_a_result_and_from_the_previous_solve(settled):
    again = household.solve(start_prices=settled, **SETTLED)
    assert again.start_prices == settled.prices and again.settled and again.iterations == 1
    assert tuple(again.path.loc[0, ["start_wage", "start_interest_rate", "start_tax_rate"]]) == tuple(settled.prices)
    previous = household.solve(start_prices="previous", max_iterations=1, **SETTLED)
    assert previous.start_prices == again.prices


def test_simulate_moments_takes_a_dict_of_parameters():
    changed = {"simulation.population": 600, "equilibrium.wage_tolerance": 1e12,
               "equilibrium.interest_tolerance": 1e12, "equilibrium.tax_tolerance": 1e12}
    # A subsidy other than the default, so that it is seen to be passed on.
    moments = household.simulate_moments(changed, 0.5, threads=4, **SETTLED)
    result = household.solve(household.Parameters(changed), 0.5, threads=4, **SETTLED)
    assert result.subsidy == 0.5
    assert result.iterations == 1 and same_numbers(moments, result.moments)
    assert result.parameters == household.Parameters(changed)


def test_a_raising_progress_callable_stops_the_run_and_the_module_goes_on(capsys):
    lines = []

    def stop_at_schooling(line):
        lines.append(line)
        if line == "start schooling decision":
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        household.solve(progress=stop_at_schooling, **SETTLED)
    assert lines[-1] == "start schooling decision"  # no line after the stop
    capsys.readouterr()
    assert household.solve(max_iterations=1, threads=2, progress=True, **SETTLED).iterations == 1
    assert capsys.readouterr().out.splitlines()[:2] == lines[:2]  # progress=True prints them
