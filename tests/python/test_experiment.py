"""household.experiment: household_experiment in process, its tables those of the program's files."""
import os
import re
import signal
import subprocess

import pandas as pd
import pytest

import household
from conftest import EXPERIMENT, MostThreads, runtime_team

# Each economy settles in one solve pass (the tolerances opened wide) with 600 people,
# but for the reform, whose tight wage tolerance stops its equilibrium at the iteration
# cap: the experiment ends with status 2, its general and partial equilibria apart.
BASE = "[simulation]\npopulation = 600\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\n" \
       "tax_tolerance = 1e12\n"
EXPERIMENT_FILE = """[experiment]
cev_tolerance = 1e-2
[baseline]
parameters = "base.toml"
subsidy = 0.7
max_iterations = 2
[[reform]]
name = "free college"
subsidy = 1.0
set = ["equilibrium.wage_tolerance=1e-12"]
"""
FILES = ("comparison.csv", "welfare.csv")


def without_times(lines):
    return [re.sub(r", [0-9.]+ s$", "", line) for line in lines]


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    """The experiment's folder, with the program's run on one thread in program/; its standard error."""
    folder = tmp_path_factory.mktemp("experiment")
    (folder / "base.toml").write_text(BASE)
    (folder / "experiment.toml").write_text(EXPERIMENT_FILE)
    done = subprocess.run([EXPERIMENT, "experiment.toml", "--out", "program", "--threads", "1"], cwd=folder,
                          capture_output=True, text=True, check=False)
    assert done.returncode == 2, done.stderr
    return folder, done.stderr


def program_table(folder, name):
    return household._table((folder / "program" / f"{name}.csv").read_text(), household._EXPERIMENT_TEXT[name])


def test_experiment_returns_the_programs_tables_and_writes_nothing(program, monkeypatch):
    folder, stderr = program
    monkeypatch.chdir(folder)
    before = sorted(os.listdir(folder))
    lines = []
    with MostThreads() as threads:  # the runtime's team, against the program's one thread
        result = household.experiment("experiment.toml", progress=lines.append)
    # The call's thread, the program's model thread and its workers, while Python ran.
    assert threads.most == 1 + runtime_team()
    assert sorted(os.listdir(folder)) == before
    assert result.status == 2 and not result.settled and result.within_tolerance and result.folder is None
    for name in ("comparison", "welfare"):
        pd.testing.assert_frame_equal(getattr(result, name), program_table(folder, name), check_exact=True)
    # Its lines are the program's standard error (the economies, the re-solves, the
    # summary table), but for the times.
    assert without_times(lines) == without_times(stderr.splitlines())
    assert list(result.economies["economy"]) == ["baseline", "general", "partial"]
    assert list(result.economies["ended"]) == ["settled", "iteration-cap", "iteration-cap"]
    assert list(result.economies["reform"]) == ["", "free college", "free college"]
    assert result.rescaled_solves == sum("re-solved" in line for line in lines) and result.rescaled_replayed == 0
    # The summary holds the printed table's numbers to the bit: the comparison's and
    # everyone's equivalents.
    summary = result.summary.set_index(["reform", "equilibrium"])
    comparison = result.comparison.set_index(["reform", "equilibrium", "quantity"])["percent_difference"]
    everyone = result.welfare[result.welfare["group_kind"] == "everyone"].set_index(
        ["reform", "equilibrium", "generation"])
    for (reform, kind), row in summary.iterrows():
        for quantity in ("wage", "interest_rate", "tax_rate", "welfare"):
            assert row[quantity + "_percent"] == comparison[reform, kind, quantity]
        assert row["cev_held_percent"] == everyone.loc[(reform, kind, 1), "cev_held_percent"]
        assert row["generation_2_cev_reoptimised_percent"] == everyone.loc[(reform, kind, 2), "cev_reoptimised_percent"]
        printed = next(line for line in lines if line.startswith(f"  {reform}") and f" {kind} " in line)
        assert printed.split()[-8:] == [f"{value:.6g}" for value in row]
    assert list(summary.index) == [("free college", "general"), ("free college", "partial")]


def test_a_ctrl_c_stops_the_experiment_and_resume_continues_its_log(program):
    folder, _ = program
    lines = []

    def interrupt_after_the_baseline(line):
        lines.append(line)
        signal.raise_signal(signal.SIGINT)  # Ctrl-C, handled by Python's own handler

    with pytest.raises(KeyboardInterrupt):
        household.experiment(folder / "experiment.toml", folder / "module", threads=2,
                             progress=interrupt_after_the_baseline)
    # It stopped where it next asked: the baseline solved and logged, nothing after it.
    assert len(lines) == 1 and "baseline: settled" in lines[0]
    assert sorted(os.listdir(folder / "module")) == ["experiment.sqlite"]
    again = []
    result = household.experiment(folder / "experiment.toml", folder / "module", resume=True, threads=2,
                                  progress=again.append)
    assert again[0] == "offset 0 (1 of 1), baseline: settled after 1 iteration, from the log"
    assert sum("from the log" in line for line in again) == 1
    assert result.status == 2 and result.folder == str(folder / "module")
    assert list(result.economies["from_log"]) == ["yes", "no", "no"]
    for name in FILES:
        assert (folder / "module" / name).read_bytes() == (folder / "program" / name).read_bytes(), name
    pd.testing.assert_frame_equal(result.welfare, program_table(folder, "welfare"), check_exact=True)


# A bad input, as the program's arguments and as the call's.
BAD = [
    ("a subsidy outside [0, 1]", ["bad.toml", "--out", "bad_out"], dict(file="bad.toml", out="bad_out")),
    ("no such file", ["missing.toml", "--out", "bad_out"], dict(file="missing.toml")),
    ("threads 0", ["experiment.toml", "--out", "bad_out", "--threads", "0"], dict(threads=0)),
    ("resume without a log", ["experiment.toml", "--out", "empty", "--resume"], dict(out="empty", resume=True)),
    ("resume without a folder", ["experiment.toml", "--resume"], dict(resume=True)),
    ("an empty folder name", ["experiment.toml", "--out", ""], dict(out="")),
    ("an output that is a folder", ["experiment.toml", "--out", "taken"], dict(out="taken")),
]


@pytest.mark.parametrize("arguments, call", [case[1:] for case in BAD], ids=[case[0] for case in BAD])
def test_bad_input_raises_the_programs_line(program, tmp_path, monkeypatch, arguments, call):
    folder, _ = program
    monkeypatch.chdir(tmp_path)
    for name in ("base.toml", "experiment.toml"):
        (tmp_path / name).write_bytes((folder / name).read_bytes())
    (tmp_path / "bad.toml").write_text(EXPERIMENT_FILE.replace("subsidy = 1.0", "subsidy = 2"))
    (tmp_path / "empty").mkdir()
    (tmp_path / "taken" / "comparison.csv").mkdir(parents=True)
    done = subprocess.run([EXPERIMENT, *arguments], capture_output=True, text=True, check=False)
    assert done.returncode == 64
    made = sorted(os.listdir(tmp_path))
    with pytest.raises(ValueError) as raised:
        household.experiment(call.pop("file", "experiment.toml"), **call)
    assert "household_experiment: " + str(raised.value) == done.stderr.splitlines()[0]
    assert sorted(os.listdir(tmp_path)) == made and not (tmp_path / "bad_out").exists()
    assert os.listdir(tmp_path / "empty") == [] and os.listdir(tmp_path / "taken") == ["comparison.csv"]


def test_experiment_tables_keep_their_names_as_text():
    table = household._table("reform,group,value\nnan,1,nan\n1.0,all,\n", ["reform", "group"])
    assert list(table["reform"]) == ["nan", "1.0"] and list(table["group"]) == ["1", "all"]
    assert table["value"].isna().all()
