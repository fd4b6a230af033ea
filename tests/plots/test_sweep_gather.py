"""The sweep's gathering (scripts/sweep_gather.py) without Slurm: every way a value's
task can end, counted and reported as documented, in its lines, its table and its
exit status."""
import fcntl
import os

import pytest

import plot_results
import sweep_gather
from conftest import read_csv_rows, write_results


class TinyFigure:
    def savefig(self, file, **_):
        file.write(b"\x89PNG\r\n\x1a\n")


@pytest.fixture
def tiny_figures(monkeypatch):
    """Figures that cost nothing to write: the tables and the counts are the subject."""
    real = plot_results.figures
    monkeypatch.setattr(plot_results, "figures", lambda ge, runs: {name: TinyFigure for name in real(ge, runs)})


def write_status(directory, status):
    with open(os.path.join(directory, "status"), "w", encoding="utf-8") as file:
        file.write(f"{status}\n")


# How a value's task ended: (status file, results written, its report line, its status in the table).
KINDS = {
    "settled": ("0", "settled", None, "0"),
    "capped": ("2", "capped", "status 2, not an equilibrium (iteration cap), 5 iterations", "2"),
    # The model wrote its results and then failed (its report, say): a failure, not a run that did not settle.
    "failed_with_results": ("1", "settled", "status 1, settled, 13 iterations", "1"),
    "failed": ("1", None, "no results (1)", "1"),
    "not_finished": (None, None, "no results (not-finished)", "not-finished"),
    "running": (None, "settled", "no results (running)", "running"),
    "unreadable": ("2", "unreadable", "no results (2)", "2"),
}


def write_sweep(out, runs, files, kinds):
    """A sweep folder as scripts/sweep.sh leaves it, one value per kind, values 0.1, 0.2, ..."""
    os.makedirs(out)
    values = [f"{(index + 1) / 10:g}" for index in range(len(kinds))]
    with open(os.path.join(out, "sweep_values"), "w", encoding="utf-8") as file:
        file.write("".join(value + "\n" for value in values))
    with open(os.path.join(out, "sweep_options"), "w", encoding="utf-8") as file:
        file.write("--damping 0.5")
    for value, kind in zip(values, kinds):
        directory = os.path.join(out, value)
        status, results, _, _ = KINDS[kind]
        os.makedirs(directory)
        if results in ("settled", "unreadable"):
            write_results(directory, [runs.settled_run(float(value))], files)
        elif results == "capped":
            write_results(directory, [runs.capped_run(float(value))], files)
        if results == "unreadable":
            with open(os.path.join(directory, "moments.csv"), "w", encoding="utf-8") as file:
                file.write("run_id,run\n")
        if status is not None:
            write_status(directory, status)
    return values


@pytest.fixture
def sweep(tmp_path, runs, model_files, tiny_figures):
    """Writes a sweep of the kinds; returns its folder, its values and the lock on the
    running value's folder, held as its task would while its model runs."""
    held = []

    def make(kinds):
        out = str(tmp_path / "sweep")
        values = write_sweep(out, runs, model_files, kinds)
        for value, kind in zip(values, kinds):
            if kind == "running":
                descriptor = os.open(os.path.join(out, value), os.O_RDONLY | os.O_DIRECTORY)
                fcntl.flock(descriptor, fcntl.LOCK_EX)
                held.append(descriptor)
        return out, values
    yield make
    for descriptor in held:
        os.close(descriptor)


def test_every_way_a_task_ends_is_counted_and_reported_as_documented(sweep, capsys):
    kinds = list(KINDS)
    out, values = sweep(kinds)
    assert sweep_gather.main(["sweep_gather.py", out]) == 1
    captured = capsys.readouterr()
    lines = captured.out.splitlines()
    for value, kind in zip(values, kinds):
        reported = [line for line in lines if line.startswith(f"  {value}: ")]
        expected = KINDS[kind][2]
        assert reported == ([f"  {value}: {expected}"] if expected else []), kind
    failed = [v for v, k in zip(values, kinds) if k not in ("settled", "capped")]
    assert f": 1 settled, 1 not an equilibrium, {len(failed)} failed or without results ({' '.join(failed)})." in (
        captured.out)
    assert f"{values[kinds.index('unreadable')]}: unreadable results:" in captured.err
    header, rows = read_csv_rows(os.path.join(out, "sweep_moments.csv"))
    assert header[0] == "status" and len(rows) == len(values)
    for row, value, kind in zip(rows, values, kinds):
        assert row["status"] == KINDS[kind][3], kind
        without = kind in ("failed", "not_finished", "running", "unreadable")
        assert (row["ended"] == "no-results") == without, kind
        assert float(row["subsidy"]) == float(value), kind


@pytest.mark.parametrize("kinds, status", [
    (["settled", "settled"], 0),
    (["settled", "capped"], 2),
    (["capped", "failed_with_results"], 1),
    (["settled", "failed"], 1),
    (["settled", "not_finished"], 1),
    (["settled", "running"], 1),
    (["capped", "unreadable"], 1),
])
def test_the_exit_status_says_whether_every_run_settled_wrote_results_or_failed(kinds, status, sweep, capsys):
    out, _ = sweep(kinds)
    assert sweep_gather.main(["sweep_gather.py", out]) == status
    capsys.readouterr()
    # The gathering job of a Slurm sweep completes once the tables and the figures are written.
    assert sweep_gather.main(["sweep_gather.py", out, "--job"]) == 0
    assert sorted(os.listdir(os.path.join(out, "figures"))) == sorted(plot_results.OUTPUTS)


def test_figures_that_fail_leave_the_tables_and_fail_the_job(sweep, capsys, monkeypatch):
    out, _ = sweep(["settled", "settled"])
    monkeypatch.setattr(plot_results, "main", lambda argv: 1)
    assert sweep_gather.main(["sweep_gather.py", out]) == 1
    assert sweep_gather.main(["sweep_gather.py", out, "--job"]) == 1
    assert "the plotting tool failed; the tables are written" in capsys.readouterr().err
    assert len(read_csv_rows(os.path.join(out, "sweep_moments.csv"))[1]) == 2


def test_a_folder_without_a_sweep_is_refused(tmp_path, capsys):
    assert sweep_gather.main(["sweep_gather.py", str(tmp_path)]) == sweep_gather.EXIT_USAGE
    assert "holds no sweep" in capsys.readouterr().err
