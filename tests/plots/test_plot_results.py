"""The plotting tool on small results directories: its files, its numbers, its refusals."""
import errno
import math
import os
import struct
import subprocess

import pytest

import plot_results
from conftest import SCENARIOS, SCRIPT, START, default_run, settled_run, write_results
from plot_results import ENDED_TEXT, LABELS, TABLE_COLUMNS

OUTPUTS = ["equilibrium_path.png", "moments.md", "moments_by_subsidy.png"]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_END = b"\x00\x00\x00\x00IEND\xaeB`\x82"


def run_tool(*arguments):
    return subprocess.run(["/usr/bin/python3", SCRIPT, *map(str, arguments)],
                          capture_output=True, text=True, timeout=300)


def png_size(path):
    """Width and height from the header of a complete PNG file."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == PNG_SIGNATURE
    length, chunk, width, height = struct.unpack(">I4sII", data[8:24])
    assert (length, chunk) == (13, b"IHDR")
    assert data.endswith(PNG_END)
    return width, height


def markdown_rows(path):
    with open(path, encoding="utf-8") as file:
        table = [line for line in file.read().splitlines() if line.startswith("|")]
    cells = [[cell.strip() for cell in line.strip("|").split("|")] for line in table]
    return [dict(zip(cells[0], row)) for row in cells[2:]]


def cell_matches(text, name, value):
    if name == "ended":
        return text == ENDED_TEXT[value]
    if isinstance(value, str):
        return text == value
    if isinstance(value, int):
        return text == str(value)
    read = float(text)
    return read == value or (math.isnan(read) and math.isnan(value))


@pytest.mark.parametrize("scenario", sorted(SCENARIOS))
def test_writes_both_pictures_and_the_exact_table(scenario, results_dirs, tmp_path):
    directories, written = results_dirs(scenario)
    out = tmp_path / "figures"
    result = run_tool(*directories, "--out", out)
    assert (result.returncode, result.stderr) == (0, "")
    assert sorted(os.listdir(out)) == OUTPUTS  # nothing left under a temporary name
    for picture in ("equilibrium_path.png", "moments_by_subsidy.png"):
        width, height = png_size(out / picture)
        assert 800 <= width <= 2500 and 700 <= height <= 2500, (picture, width, height)
    rows = markdown_rows(out / "moments.md")
    assert len(rows) == len(written)
    subsidies = [float(row[LABELS["subsidy"]]) for row in rows]
    assert subsidies == sorted(subsidies)

    def key(cells):
        return tuple(cells[LABELS[n]] for n in ("subsidy", "owner_capital", "damping", "max_iterations",
                                                 "damping_rule", "equilibrium"))
    by_run = {key(row): row for row in rows}
    for run in written:
        row = by_run[key({LABELS[n]: plot_results.cell_text(n, run[n]) for n in TABLE_COLUMNS})]
        wrong = [n for n in TABLE_COLUMNS if not cell_matches(row[LABELS[n]], n, run[n])]
        assert wrong == [], (run["run_id"], wrong)


def test_a_nan_run_is_named_as_not_an_equilibrium(results_dirs, tmp_path):
    directories, _ = results_dirs("mixed")
    assert plot_results.main([*directories, "--out", str(tmp_path / "figures")]) == 0
    ended = {row[LABELS["subsidy"]]: row[LABELS["ended"]]
             for row in markdown_rows(tmp_path / "figures" / "moments.md")
             if row[LABELS["owner_capital"]] == "business-minus-own"}
    assert ended == {"0.7": "not an equilibrium (iteration cap)",
                     "0.7999999999999999": "not an equilibrium (prices not a number)"}


def test_a_cycle_is_named_as_not_an_equilibrium(results_dirs, tmp_path):
    directories, _ = results_dirs("methods")
    assert plot_results.main([*directories, "--out", str(tmp_path / "figures")]) == 0
    rows = markdown_rows(tmp_path / "figures" / "moments.md")
    assert [(row[LABELS["damping_rule"]], row[LABELS["equilibrium"]], row[LABELS["ended"]]) for row in rows] == [
        ("fixed", "damped", "not an equilibrium (cycle of the prices in force)"), ("auto", "anderson", "settled"),
        ("fixed", "damped", "settled"), ("auto", "anderson", "settled")]
    assert rows[1][LABELS["start_wage"]] == "18212.25"


def test_files_from_before_the_method_columns_read_as_the_fixed_damped_step(tmp_path):
    earlier = write_results(tmp_path / "earlier", [settled_run(0.7), default_run(0.7999999999999999, 2)], earlier_layout=True)
    ge, moments = plot_results.read_results([earlier])
    assert list(moments["damping_rule"]) == ["fixed", "fixed"]
    assert list(moments["equilibrium"]) == ["damped", "damped"]
    assert [tuple(row) for row in moments[["start_wage", "start_interest_rate", "start_tax_rate"]].to_numpy()] == [
        START, START]
    first = ge[ge["run"] == 1]
    assert list(first["step"]) == [0.5] * len(first)
    assert list(first["prices_from"]) == ["start"] + ["damped"] * (len(first) - 1)
    # A file that holds some of the new columns only is refused as before.
    drop_column("moments.csv", "start_tax_rate")(write_results(tmp_path / "half", [settled_run(0.7)]))
    with pytest.raises(plot_results.ResultsError, match="missing column start_tax_rate"):
        plot_results.read_results([str(tmp_path / "half")])


def edit_lines(path, change):
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    with open(path, "w", encoding="utf-8") as file:
        file.write("".join(line + "\n" for line in change(lines)))


def set_field(name, line, column, value):
    """A change of one field of results file `name` (line 1 is the header)."""
    def change(directory):
        def edit(lines):
            header = lines[0].split(",")
            fields = lines[line - 1].split(",")
            fields[header.index(column)] = value
            lines[line - 1] = ",".join(fields)
            return lines
        edit_lines(os.path.join(directory, name), edit)
    return change


def drop_column(name, column):
    def change(directory):
        def edit(lines):
            index = lines[0].split(",").index(column)
            return [",".join(f for i, f in enumerate(line.split(",")) if i != index) for line in lines]
        edit_lines(os.path.join(directory, name), edit)
    return change


def edit_file(name, edit):
    return lambda directory: edit_lines(os.path.join(directory, name), edit)


def remove_file(name):
    return lambda directory: os.remove(os.path.join(directory, name))


def swap_columns(lines, first, second):
    header = lines[0].split(",")
    i, j = header.index(first), header.index(second)
    header[i], header[j] = header[j], header[i]
    return [",".join(header)] + lines[1:]


BAD_RESULTS = [
    ("no ge_path", remove_file("ge_path.csv"), "ge_path.csv: no such file"),
    ("no moments", remove_file("moments.csv"), "moments.csv: no such file"),
    ("empty file", edit_file("moments.csv", lambda lines: []),
     "moments.csv, line 1: the file is empty"),
    ("header only", edit_file("ge_path.csv", lambda lines: lines[:1]),
     "ge_path.csv, line 2: the table is empty"),
    ("missing column", drop_column("moments.csv", "welfare"), "moments.csv, line 1: missing column welfare"),
    ("extra column", edit_file("ge_path.csv", lambda lines: [line + ",x" for line in lines]),
     "ge_path.csv, line 1: unexpected column 'x'"),
    ("columns swapped", edit_file("ge_path.csv", lambda lines: swap_columns(lines, "wage", "interest_rate")),
     "ge_path.csv, line 1: wrong header: column 8 is interest_rate, expected wage"),
    ("field missing", edit_file("ge_path.csv", lambda lines: lines[:3] + [lines[3].rsplit(",", 1)[0]]
                                + lines[4:]), "ge_path.csv, line 4: 24 fields, the header has 25"),
    ("blank line", edit_file("ge_path.csv", lambda lines: lines[:2] + [""] + lines[2:]),
     "ge_path.csv, line 3: empty line"),
    ("iteration 2.0", set_field("ge_path.csv", 3, "iteration", "2.0"),
     "ge_path.csv, line 3: iteration is '2.0', not a whole number >= 1"),
    ("iterations 0", set_field("moments.csv", 2, "iterations", "0"),
     "moments.csv, line 2: iterations is '0', not a whole number >= 1"),
    ("settled 2", set_field("ge_path.csv", 5, "settled", "2"),
     "ge_path.csv, line 5: settled is '2', expected one of 0, 1"),
    ("ended unknown", set_field("moments.csv", 2, "ended", "converged"),
     "moments.csv, line 2: ended is 'converged', expected one of settled, not-a-number, iteration-cap, cycle"),
    ("method unknown", set_field("moments.csv", 2, "equilibrium", "newton"),
     "moments.csv, line 2: equilibrium is 'newton', expected one of damped, anderson"),
    ("prices from unknown", set_field("ge_path.csv", 3, "prices_from", "guess"),
     "ge_path.csv, line 3: prices_from is 'guess', expected one of start, damped, accelerated, fallback"),
    ("owner capital unknown", set_field("moments.csv", 2, "owner_capital", "sideways"),
     "moments.csv, line 2: owner_capital is 'sideways'"),
    ("empty run_id", set_field("moments.csv", 2, "run_id", ""), "moments.csv, line 2: run_id is empty"),
    ("iterations disagree", set_field("moments.csv", 2, "iterations", "9"),
     "moments.csv, line 2: iterations is 9, but"),
    ("iteration skipped", edit_file("ge_path.csv", lambda lines: lines[:2] + lines[3:]),
     "ge_path.csv, line 3: iteration 3 of run_id subsidy=0.69999999999999996;"),
    ("run without moments", set_field("ge_path.csv", 2, "run_id", "other"),
     "ge_path.csv, line 2: run_id other has no row in"),
]
# float() takes all of these; the files never hold them.
NOT_NUMBERS = ["abc", "", "-nan", "NaN", "infinity", "1_000", " 5", "0x10", "1.5.2", "1e"]


def bad_input_message(tmp_path, directories, capsys):
    status = plot_results.main([*map(str, directories), "--out", str(tmp_path / "figures")])
    error = capsys.readouterr().err
    assert status == 1
    assert error.count("\n") == 1 and error.startswith("plot_results: ")
    assert not (tmp_path / "figures").exists()
    return error


@pytest.fixture
def one_run(tmp_path):
    return write_results(tmp_path / "results", [default_run(0.7, 1)])


@pytest.mark.parametrize("change, expected", [case[1:] for case in BAD_RESULTS],
                         ids=[case[0] for case in BAD_RESULTS])
def test_bad_results_give_one_message_with_file_and_line(change, expected, one_run, tmp_path, capsys):
    change(one_run)
    assert expected in bad_input_message(tmp_path, [one_run], capsys)


@pytest.mark.parametrize("text", NOT_NUMBERS)
@pytest.mark.parametrize("name, line, column", [("ge_path.csv", 3, "wage"), ("moments.csv", 2, "welfare")])
def test_a_non_number_is_refused_where_a_number_belongs(text, name, line, column, one_run, tmp_path, capsys):
    set_field(name, line, column, text)(one_run)
    error = bad_input_message(tmp_path, [one_run], capsys)
    assert f"{name}, line {line}: {column} is {text!r}, not a number" in error


def test_missing_directory_and_a_run_given_twice(one_run, tmp_path, capsys):
    assert "nowhere: no such directory" in bad_input_message(tmp_path, [one_run, tmp_path / "nowhere"], capsys)
    other = write_results(tmp_path / "other", [settled_run(0.9), default_run(0.7, 2)])
    error = bad_input_message(tmp_path, [one_run, other], capsys)
    assert "other/moments.csv, line 3: run_id subsidy=0.69999999999999996;" in error
    assert f"appears twice (first in {one_run}/moments.csv, line 2)" in error


def test_bad_input_exits_with_status_1(one_run, tmp_path):
    remove_file("moments.csv")(one_run)
    result = run_tool(one_run, "--out", tmp_path / "figures")
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == f"plot_results: {one_run}/moments.csv: no such file\n"


def test_a_failed_write_leaves_the_folder_as_it_was(one_run, tmp_path, capsys, monkeypatch):
    out = tmp_path / "figures"
    out.mkdir()
    (out / "equilibrium_path.png").write_bytes(b"from an earlier run")

    def disk_full(runs, file):
        file.write(b"half a picture")
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
    monkeypatch.setattr(plot_results, "draw_moments_by_subsidy", disk_full)
    assert plot_results.main([one_run, "--out", str(out)]) == 1
    assert capsys.readouterr().err == (f"plot_results: {out}/moments_by_subsidy.png: cannot be written: "
                                       f"{os.strerror(errno.ENOSPC)}\n")
    assert os.listdir(out) == ["equilibrium_path.png"]
    assert (out / "equilibrium_path.png").read_bytes() == b"from an earlier run"


def test_out_must_be_a_directory(one_run, tmp_path, capsys):
    (tmp_path / "figures").write_text("a file")
    assert plot_results.main([one_run, "--out", str(tmp_path / "figures")]) == 1
    assert capsys.readouterr().err == f"plot_results: {tmp_path / 'figures'}: exists and is not a directory\n"
