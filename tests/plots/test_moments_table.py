"""The labelled table of moments (scripts/moments_table.py): every quantity of every run
in its row, each with its unit, rounded for reading; runs named by what differs; input it
cannot read refused with one line."""
import math
import os
import subprocess
import sys

import pytest

from conftest import MOMENT_NAMES, SCRIPTS, write_results
from moments_table import ROWS, rounded

TOOL = os.path.join(SCRIPTS, "moments_table.py")


def table_of(*directories):
    result = subprocess.run([sys.executable, TOOL, *map(str, directories)], capture_output=True, text=True,
                            timeout=120)
    return result


def rows_of(text):
    """The table's rows as {quantity: [unit, value per run...]}, and its header cells."""
    lines = [line for line in text.splitlines() if line.startswith("| ")]
    header = [cell.strip() for cell in lines[0].strip("|").split("|")]
    body = {}
    for line in lines[1:]:
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        body[cells[0]] = cells[1:]
    return header, body


def test_every_quantity_of_the_models_own_files_is_in_its_row(model_files):
    result = table_of(model_files.directory)
    assert (result.returncode, result.stderr) == (0, "")
    header, body = rows_of(result.stdout)
    assert len(body) == len(ROWS) == 4 + len(MOMENT_NAMES)
    row = model_files.moment_rows[0]
    for name, label in [("wage", "Wage"), ("tax_rate", "Tax rate"), ("share_college", "Share college"),
                        ("mean_income_incorp", "Mean income incorporated business"), ("welfare", "Welfare"),
                        ("income_gini", "Income Gini")]:
        assert body[label][1].split(" (")[0] == rounded(float(row[name])), name
    assert body["Interest rate"][0].startswith("per five-year period")
    assert body["Mean income college"][0].startswith("currency units per person")
    # One iteration: the run stopped at the cap, and the table says so.
    assert body["Equilibrium loop"][1] == "NOT AN EQUILIBRIUM (iteration-cap) after 1 iterations"


def test_runs_are_columns_named_by_what_differs(runs, model_files, tmp_path):
    settled_run = runs.settled_run(0.7)
    settled = write_results(tmp_path / "settled", [settled_run], model_files)
    capped = write_results(tmp_path / "capped", [runs.capped_run(0.7)], model_files)
    result = table_of(settled, capped)
    assert result.returncode == 0, result.stderr
    header, body = rows_of(result.stdout)
    # In the plotting tool's order: by subsidy, then by the options.
    assert header[2:] == ["owner capital business-minus-own, damping 1.0, iteration cap 5",
                          "owner capital own-minus-business, damping 0.5, iteration cap 1000"]
    assert body["Equilibrium loop"][1:] == ["NOT AN EQUILIBRIUM (iteration-cap) after 5 iterations",
                                            f"settled at iteration {settled_run['moments']['iterations']}"]
    assert result.stdout.startswith("Moments of 2 runs (subsidy 0.7")
    # The capped run's infinite moments read as such.
    assert body["Mean income elite college"][1] == "inf" and body["Welfare"][1] == "-inf"


@pytest.mark.parametrize("value, text", [
    (18224.806513595675, "18 225"), (-10009.1, "-10 009"), (999.96, "1000"), (0.32759223511872604, "0.3276"),
    (0.053976190476190476, "0.05398"), (0.0, "0"), (math.nan, "not a number"), (math.inf, "inf"),
])
def test_numbers_are_rounded_for_reading(value, text):
    assert rounded(value) == text


def test_input_it_cannot_read_is_one_line_and_status_1(tmp_path):
    result = table_of(tmp_path / "missing")
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == f"moments_table: {tmp_path / 'missing'}: no such directory\n"
