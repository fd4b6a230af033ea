"""household.estimate: household_estimate in process, its files those of the program."""
import subprocess

import pandas as pd
import pytest

import household
from conftest import ESTIMATE, MostThreads, runtime_team

# Each evaluation settles in one solve pass (tolerances opened wide) with 600 people.
BASE = "[simulation]\npopulation = 600\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\n" \
       "tax_tolerance = 1e12\n"
ESTIMATION = """[model]
parameters = "base.toml"
[[free]]
name = "preferences.discount_factor"
start = 0.8
lower = 0.7
upper = 0.9
[targets]
file = "targets.csv"
observations = 600
[optimizer]
max_evaluations = 3
[polish]
initial_step = 0
[profiles]
points = 0
"""
TARGETS = "moment,value,standard_error\nshare_no_college,0.55,0.02\nshare_college,0.40,0.02\nshare_worker,0.8,0.02\n"


@pytest.fixture
def estimation(tmp_path):
    (tmp_path / "base.toml").write_text(BASE)
    (tmp_path / "estimation.toml").write_text(ESTIMATION)
    (tmp_path / "targets.csv").write_text(TARGETS)
    return tmp_path


def test_estimate_writes_and_returns_the_programs_files(estimation):
    done = subprocess.run([ESTIMATE, "estimation.toml", "--out", "program", "--threads", "2"], cwd=estimation,
                          capture_output=True, text=True, check=False)
    # 2: the two steps' standard errors of 600 people disagree beyond their bound.
    assert done.returncode == 2, done.stderr
    lines = []
    result = household.estimate(estimation / "estimation.toml", estimation / "module", threads=3,
                                progress=lines.append)
    assert result.status == done.returncode
    assert sum(line.startswith("evaluation ") for line in lines) == 8
    for name in ("estimates.csv", "fit.csv", "best_parameters.toml", "summary.csv"):
        assert (estimation / "module" / name).read_bytes() == (estimation / "program" / name).read_bytes(), name
    for name in ("estimates", "fit", "summary"):
        program = household._table((estimation / "program" / f"{name}.csv").read_text())
        pd.testing.assert_frame_equal(getattr(result, name), program, check_exact=True)
    evaluations = household._table((estimation / "program" / "evaluations.csv").read_text())
    pd.testing.assert_frame_equal(result.evaluations.drop(columns="seconds"), evaluations.drop(columns="seconds"),
                                  check_exact=True)
    assert result.best_parameters["preferences.discount_factor"] == result.estimates.loc[0, "estimate"]


def test_estimate_continues_an_interrupted_estimation(estimation):
    made, second = [], []

    def stop_after_three(line):
        made.append(line)
        if len(made) == 1:  # while it runs, another estimation in this process is refused
            with pytest.raises(ValueError) as refused:
                household.estimate(estimation / "estimation.toml", estimation / "second")
            second.append(str(refused.value))
        if len(made) == 3:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt), MostThreads() as threads:
        household.estimate(estimation / "estimation.toml", estimation / "out", progress=stop_after_three)
    # Without threads the runtime's team: the call's thread, the program's model thread and its workers.
    assert threads.most == 1 + runtime_team()
    assert second == ["another estimation is running in this process"]
    assert not (estimation / "second").exists()
    assert not (estimation / "out" / "estimates.csv").exists()
    lines = []
    result = household.estimate(estimation / "estimation.toml", estimation / "out", resume=True, threads=2,
                                progress=lines.append)
    assert result.status == 2  # as the uninterrupted run's above
    assert sum(line.endswith("from the log") for line in lines) == 3


def test_bad_estimation_raises_the_programs_line(estimation, monkeypatch):
    bad = estimation / "bad.toml"
    bad.write_text(ESTIMATION.replace("preferences.discount_factor", "preferences.patience"))
    done = subprocess.run([ESTIMATE, "bad.toml", "--out", "bad_out"], cwd=estimation, capture_output=True,
                          text=True, check=False)
    assert done.returncode == 64
    monkeypatch.chdir(estimation)
    with pytest.raises(ValueError) as raised:
        household.estimate("bad.toml", "module_out")
    assert "household_estimate: " + str(raised.value) == done.stderr.strip()
    assert not (estimation / "module_out").exists()
