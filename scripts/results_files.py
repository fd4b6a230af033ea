"""Reading the model's results directories (ge_path.csv and moments.csv).

Every field is checked against the file layout of docs/command_line_and_results.md
before anything is drawn, so a bad file gives one message naming the file and line.
The header must be exactly the model's: a reader out of step with the model fails
loudly instead of reading a column as another. Each column is one line of the
tables below, so a column the model adds is one line here. Files written before
the method columns existed (the plain layout) are read as what their runs took,
the fixed damped step from the model's own start, so every table has the same
columns.
Real numbers are parsed by Python's float(), which rounds correctly, so each one is
the double the model wrote.
"""
import math
import os
import re
import stat
from dataclasses import dataclass

import pandas as pd


@dataclass(frozen=True)
class Column:
    name: str
    kind: str  # "text", "count", "real", "flag" or "choice"
    choices: tuple = ()


def text(name):
    return Column(name, "text")


def count(name):
    return Column(name, "count")


def real(name):
    return Column(name, "real")


def flag(name):
    return Column(name, "flag", ("0", "1"))


def choice(name, *values):
    return Column(name, "choice", values)


RUN_LABEL = [
    text("run_id"),
    count("run"),
    real("subsidy"),
    choice("owner_capital", "business-minus-own", "own-minus-business"),
    real("damping"),
    count("max_iterations"),
]
PRICE_COLUMNS = ["wage", "interest_rate", "tax_rate"]
UPDATE_COLUMNS = ["updated_" + name for name in PRICE_COLUMNS]
PRICES = [real(name) for name in PRICE_COLUMNS + UPDATE_COLUMNS]
MOMENT_COLUMNS = [
    "share_no_college", "share_college", "share_elite",
    "share_worker", "share_non_incorp", "share_incorp",
    "mean_income_no_college", "mean_income_college", "mean_income_elite",
    "mean_income_worker", "mean_income_non_incorp", "mean_income_incorp",
    "transition_worker_to_worker", "transition_worker_to_non_incorp", "transition_worker_to_incorp",
    "transition_non_incorp_to_worker", "transition_non_incorp_to_non_incorp",
    "transition_non_incorp_to_incorp",
    "transition_incorp_to_worker", "transition_incorp_to_non_incorp", "transition_incorp_to_incorp",
    "mean_start_age_non_incorp", "mean_start_age_incorp",
    "mean_business_years_non_incorp", "mean_business_years_incorp",
    "intergenerational_income_slope",
    "welfare",
    "income_gini",
]

# The equilibrium method and its start, at the end of the rows of the method layout.
RUN_METHOD = [
    choice("damping_rule", "fixed", "auto"),
    choice("equilibrium", "damped", "anderson"),
    real("start_wage"),
    real("start_interest_rate"),
    real("start_tax_rate"),
]

PLAIN_GE_PATH = RUN_LABEL + [
    count("iteration"),
    *PRICES,
    real("agg_capital"),
    real("agg_labour"),
    real("agg_gross_earnings"),
    real("agg_subsidy"),
    flag("settled"),
]
GE_PATH = PLAIN_GE_PATH + RUN_METHOD + [
    real("step"),
    choice("prices_from", "start", "damped", "accelerated", "fallback"),
]
PLAIN_MOMENTS = RUN_LABEL + [
    count("iterations"),
    choice("ended", "settled", "not-a-number", "iteration-cap", "cycle"),
    *PRICES,
    *[real(name) for name in MOMENT_COLUMNS],
]
MOMENTS = PLAIN_MOMENTS + RUN_METHOD

# The model's own start, the prices in force of the first iteration of a run in the plain layout.
MODEL_START = (21000.0, 0.21699999272823334, 0.0)

MOMENTS_COLUMNS = [column.name for column in MOMENTS]
COUNT_COLUMNS = {column.name for column in GE_PATH + MOMENTS if column.kind == "count"}

# Where each row came from, for messages about what it holds.
SOURCE_FILE, SOURCE_LINE = "source_file", "source_line"

# What %.17g, nan, inf and -inf can produce; float() alone would also take
# "1_000", " 1", "infinity" and "-nan".
REAL_PATTERN = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|nan|-?inf")
COUNT_PATTERN = re.compile(r"[1-9]\d*")


class ResultsError(Exception):
    """Input the tool cannot use, or an output it cannot write; the text names the file."""


def header_line(columns):
    return ",".join(column.name for column in columns)


def read_results(directories):
    """Both tables of all directories, one row per iteration and one per run.

    Returns (ge_path, moments) as DataFrames with the files' columns plus the
    directory and the file and line each row came from."""
    ge_frames, moment_frames = [], []
    first_seen = {}
    for directory in directories:
        if not os.path.isdir(directory):
            raise ResultsError(f"{directory}: no such directory")
        moments_path = os.path.join(directory, "moments.csv")
        ge_path = os.path.join(directory, "ge_path.csv")
        moments = read_table(moments_path, MOMENTS, PLAIN_MOMENTS)
        ge = read_table(ge_path, GE_PATH, PLAIN_GE_PATH)
        for line, run_id in zip(moments[SOURCE_LINE], moments["run_id"]):
            if run_id in first_seen:
                raise ResultsError(f"{moments_path}, line {line}: run_id {run_id} appears twice "
                                   f"(first in {first_seen[run_id]}); each run may be given once")
            first_seen[run_id] = f"{moments_path}, line {line}"
        check_iterations(ge, ge_path, moments, moments_path)
        ge_frames.append(ge.assign(directory=directory))
        moment_frames.append(moments.assign(directory=directory))
    return pd.concat(ge_frames, ignore_index=True), pd.concat(moment_frames, ignore_index=True)


def read_table(path, columns, plain):
    """One results file, with the columns `columns` or in their plain layout `plain`, as
    a DataFrame with `columns` and the file and line (1 is the header) of each row."""
    lines = read_lines(path)
    if not lines:
        raise ResultsError(f"{path}, line 1: the file is empty, expected the header line")
    found = lines[0].split(",")
    # A header with none of the method columns is checked against the plain layout.
    method_names = {column.name for column in columns} - {column.name for column in plain}
    written = columns if method_names & set(found) else plain
    check_header(found, [column.name for column in written], path)
    if len(lines) == 1:
        raise ResultsError(f"{path}, line 2: the table is empty (a header and no rows)")
    parsers = [field_parser(column) for column in written]
    rows = [parse_row(text, parsers, written, path, number)
            for number, text in enumerate(lines[1:], start=2)]
    table = pd.DataFrame(rows, columns=[column.name for column in written])
    if written is plain:
        table = with_plain_defaults(table)[[column.name for column in columns]]
    table[SOURCE_FILE] = path
    table[SOURCE_LINE] = range(2, len(lines) + 1)
    return table


def with_plain_defaults(table):
    """The method columns of a file in the plain layout: what its runs took, the fixed
    damped step from the model's start, the first iteration taking the start as it is."""
    table = table.assign(damping_rule="fixed", equilibrium="damped", start_wage=MODEL_START[0],
                         start_interest_rate=MODEL_START[1], start_tax_rate=MODEL_START[2])
    if "iteration" in table:
        table = table.assign(step=table["damping"],
                             prices_from=["start" if number == 1 else "damped" for number in table["iteration"]])
    return table


def plain_defaults_text(fields):
    """The method fields, as the model writes them, that a row of the plain layout stands
    for; `fields` holds the row's texts by column name (a ge_path.csv row has an iteration)."""
    text = ["fixed", "damped"] + ["%.17g" % price for price in MODEL_START]
    if "iteration" in fields:
        text += [fields["damping"], "start" if fields["iteration"] == "1" else "damped"]
    return text


def read_lines(path):
    """The file's lines without their ends. Only a regular file is read: opened without
    blocking, so a FIFO or device in its place is named instead of waited on."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        raise ResultsError(f"{path}: no such file") from None
    except OSError as error:
        raise ResultsError(f"{path}: cannot be read: {error.strerror}") from None
    with open(descriptor, "rb") as file:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise ResultsError(f"{path}: not a regular file")
        try:
            data = file.read()
        except OSError as error:
            raise ResultsError(f"{path}: cannot be read: {error.strerror}") from None
    lines = data.decode("utf-8", errors="replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def check_header(found, names, path):
    missing = [name for name in names if name not in found]
    if missing:
        raise ResultsError(f"{path}, line 1: missing column{'s' if len(missing) > 1 else ''} "
                           + ", ".join(missing))
    unexpected = [name for name in found if name not in names]
    if unexpected:
        raise ResultsError(f"{path}, line 1: unexpected column{'s' if len(unexpected) > 1 else ''} "
                           + ", ".join(repr(name) for name in unexpected))
    for position, (name, expected) in enumerate(zip(found, names), start=1):
        if name != expected:
            raise ResultsError(f"{path}, line 1: wrong header: column {position} is {name}, "
                               f"expected {expected}")
    if len(found) != len(names):
        raise ResultsError(f"{path}, line 1: wrong header: {len(found)} columns, expected {len(names)}")


class BadField(Exception):
    """A field that is not what its column holds; the text says what it is."""


def field_parser(column):
    """A function from the field's text to its value, raising BadField."""
    if column.kind == "text":
        def parse(field):
            if not field:
                raise BadField(f"{column.name} is empty")
            return field
    elif column.kind in ("choice", "flag"):
        def parse(field):
            if field not in column.choices:
                raise BadField(f"{column.name} is {field!r}, expected one of " + ", ".join(column.choices))
            return int(field) if column.kind == "flag" else field
    elif column.kind == "count":
        def parse(field):
            if not COUNT_PATTERN.fullmatch(field):
                raise BadField(f"{column.name} is {field!r}, not a whole number >= 1")
            return int(field)
    else:
        def parse(field):
            if not REAL_PATTERN.fullmatch(field):
                raise BadField(f"{column.name} is {field!r}, not a number "
                               "(expected digits as %.17g writes them, nan, inf or -inf)")
            value = float(field)
            if value in (0.0, math.inf, -math.inf) and field.lstrip("-") != "inf" and not zero_digits(field):
                raise BadField(f"{column.name} is {field!r}, beyond the range of a double "
                               f"(it would read as {value!r})")
            return value
    return parse


def zero_digits(field):
    """True when the digits before any exponent are all zeros."""
    return not any(digit in "123456789" for digit in re.split("[eE]", field)[0])


def parse_row(text, parsers, columns, path, line):
    if not text:
        raise ResultsError(f"{path}, line {line}: empty line")
    fields = text.split(",")
    if len(fields) != len(columns):
        raise ResultsError(f"{path}, line {line}: {len(fields)} fields, the header has {len(columns)}")
    try:
        return [parse(field) for parse, field in zip(parsers, fields)]
    except BadField as bad:
        raise ResultsError(f"{path}, line {line}: {bad}") from None


def check_iterations(ge, ge_path, moments, moments_path):
    """Each run's iterations in ge_path.csv are 1, 2, ... and as many as moments.csv says."""
    made = {}
    runs = set(moments["run_id"])
    for line, run_id, iteration in zip(ge[SOURCE_LINE], ge["run_id"], ge["iteration"]):
        if run_id not in runs:
            raise ResultsError(f"{ge_path}, line {line}: run_id {run_id} has no row in {moments_path}")
        expected = made.get(run_id, 0) + 1
        if iteration != expected:
            raise ResultsError(f"{ge_path}, line {line}: iteration {iteration} of run_id {run_id}, "
                               f"expected {expected}")
        made[run_id] = iteration
    for line, run_id, iterations in zip(moments[SOURCE_LINE], moments["run_id"], moments["iterations"]):
        if made.get(run_id, 0) != iterations:
            raise ResultsError(f"{moments_path}, line {line}: iterations is {iterations}, but {ge_path} "
                               f"holds {made.get(run_id, 0)} iterations of run_id {run_id}")
