"""The programs' CSV outputs read strictly: the header must begin with the columns a
tool draws from, every row has the header's fields, every number is finite and
drawable; one line naming the file and line for anything else."""
import csv
import math
import os

from results_files import ResultsError


def number(text, path, line, column, empty_ok=False):
    """A number of the table; an empty field (a statistic that is not given) is NaN with empty_ok."""
    if text == "" and empty_ok:
        return math.nan
    try:
        value = float(text)
    except ValueError:
        raise ResultsError(f"{path}:{line}: {column}: not a number: {text!r}") from None
    if math.isinf(value) or abs(value) > 1e300:
        raise ResultsError(f"{path}:{line}: {column}: beyond what can be drawn: {text}")
    return value


def read_table(folder, name, first_columns, rows_needed=True):
    """The rows of folder/name as dictionaries with their line; the header must begin with first_columns,
    and rows must follow it unless rows_needed is false."""
    path = os.path.join(folder, name)
    try:
        with open(path, newline="", encoding="utf-8") as file:
            rows = list(csv.reader(file))
    except OSError as error:
        raise ResultsError(f"{path}: cannot be read: {error.strerror}") from None
    except UnicodeDecodeError:
        raise ResultsError(f"{path}: not text") from None
    if not rows or rows[0][:len(first_columns)] != first_columns:
        raise ResultsError(f"{path}:1: header: expected {','.join(first_columns)} first")
    header = rows[0]
    table = []
    for line, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            raise ResultsError(f"{path}:{line}: expected {len(header)} fields, not {len(row)}")
        table.append((line, dict(zip(header, row))))
    if not table and rows_needed:
        raise ResultsError(f"{path}: no rows")
    return path, header, table
