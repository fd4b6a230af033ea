"""Reading the model's results directories (ge_path.csv, moments.csv and parameters.toml).

Every field is checked against the file layout of docs/output_files.md
before anything is drawn, so a bad file gives one message naming the file and line.
The header must be exactly the model's: a reader out of step with the model fails
loudly instead of reading a column as another. Each column is one line of the
tables below, so a column the model adds is one line here. Files written before
the method columns existed (the plain layout) are read as what their runs took,
the fixed damped step from the model's own start, and files written before the
parameters column (the method layout) as runs of the default parameter set, so
every table has the same columns.
Real numbers are parsed by Python's float(), which rounds correctly, so each one is
the double the model wrote. From parameters.toml, the parameter set a directory's runs
were made with, the reader takes the equilibrium loop's tolerances.
"""
import math
import os
import re
import stat
import tomllib
from dataclasses import dataclass

import pandas as pd


@dataclass(frozen=True)
class Column:
    name: str
    kind: str  # "text", "count", "real", "flag", "choice" or "hash"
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


def parameter_hash(name):
    return Column(name, "hash")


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
METHOD_GE_PATH = PLAIN_GE_PATH + RUN_METHOD + [
    real("step"),
    choice("prices_from", "start", "damped", "accelerated", "fallback"),
]
# The hash of the run's parameter set, at the very end of the rows.
RUN_PARAMETERS = [parameter_hash("parameters")]
GE_PATH = METHOD_GE_PATH + RUN_PARAMETERS
PLAIN_MOMENTS = RUN_LABEL + [
    count("iterations"),
    choice("ended", "settled", "not-a-number", "iteration-cap", "cycle"),
    *PRICES,
    *[real(name) for name in MOMENT_COLUMNS],
]
METHOD_MOMENTS = PLAIN_MOMENTS + RUN_METHOD
MOMENTS = METHOD_MOMENTS + RUN_PARAMETERS
# The layouts the model has written, oldest first; each adds columns at the end.
GE_PATH_LAYOUTS = [PLAIN_GE_PATH, METHOD_GE_PATH, GE_PATH]
MOMENTS_LAYOUTS = [PLAIN_MOMENTS, METHOD_MOMENTS, MOMENTS]

# The model's own start, the prices in force of the first iteration of a run in the plain layout.
MODEL_START = (21000.0, 0.21699999272823334, 0.0)
# The hash of the default parameter set, the one every run before the parameters column was made with.
DEFAULT_PARAMETERS = "0cad01dc3ea73af9"

MOMENTS_COLUMNS = [column.name for column in MOMENTS]

# The equilibrium loop's tolerances by price, as parameters.toml names them, with the
# model's defaults for a directory without the file. The reader adds them to each
# ge_path row as the columns wage_tolerance, interest_rate_tolerance, tax_rate_tolerance.
TOLERANCE_KEYS = {"wage": "wage_tolerance", "interest_rate": "interest_tolerance", "tax_rate": "tax_tolerance"}
DEFAULT_TOLERANCES = {"wage": 21.0, "interest_rate": 0.00021699999272823333, "tax_rate": 0.0001}
TOLERANCE_COLUMNS = {price: price + "_tolerance" for price in PRICE_COLUMNS}
COUNT_COLUMNS = {column.name for column in GE_PATH + MOMENTS if column.kind == "count"}

# Where each row came from, for messages about what it holds.
SOURCE_FILE, SOURCE_LINE = "source_file", "source_line"

# What %.17g, nan, inf and -inf can produce; float() alone would also take
# "1_000", " 1", "infinity" and "-nan".
REAL_PATTERN = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|nan|-?inf")
COUNT_PATTERN = re.compile(r"[1-9]\d*")
HASH_PATTERN = re.compile(r"[0-9a-f]{16}")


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
        moments = read_table(moments_path, MOMENTS_LAYOUTS)
        ge = read_table(ge_path, GE_PATH_LAYOUTS)
        for line, run_id in zip(moments[SOURCE_LINE], moments["run_id"]):
            if run_id in first_seen:
                raise ResultsError(f"{moments_path}, line {line}: run_id {run_id} appears twice "
                                   f"(first in {first_seen[run_id]}); each run may be given once")
            first_seen[run_id] = f"{moments_path}, line {line}"
        check_iterations(ge, ge_path, moments, moments_path)
        tolerances = read_tolerances(os.path.join(directory, "parameters.toml"))
        ge = ge.assign(directory=directory, **{TOLERANCE_COLUMNS[p]: tolerances[p] for p in PRICE_COLUMNS})
        ge_frames.append(ge)
        moment_frames.append(moments.assign(directory=directory))
    return pd.concat(ge_frames, ignore_index=True), pd.concat(moment_frames, ignore_index=True)


def read_tolerances(path):
    """The equilibrium tolerances of the parameter file at path, the defaults for those it
    does not set, or all defaults when there is no file."""
    if not os.path.lexists(path):
        return dict(DEFAULT_TOLERANCES)
    try:
        parameters = tomllib.loads("\n".join(read_lines(path)))
    except tomllib.TOMLDecodeError as error:
        raise ResultsError(f"{path}: not a parameter file: {error}") from None
    equilibrium = parameters.get("equilibrium", {})
    tolerances = {}
    for price, key in TOLERANCE_KEYS.items():
        value = equilibrium.get(key, DEFAULT_TOLERANCES[price]) if isinstance(equilibrium, dict) else None
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not (0 < value < math.inf):
            raise ResultsError(f"{path}: equilibrium.{key} is {value!r}, not a positive number")
        tolerances[price] = float(value)
    return tolerances


def layout_of(found, layouts):
    """Which of the layouts (oldest first) a header found is to be checked against: the
    newest one any of whose own columns it holds, else the oldest."""
    for index in range(len(layouts) - 1, 0, -1):
        added = {column.name for column in layouts[index]} - {column.name for column in layouts[index - 1]}
        if added & set(found):
            return index
    return 0


def read_table(path, layouts):
    """One results file in any of its layouts (oldest first), as a DataFrame with the
    newest layout's columns and the file and line (1 is the header) of each row."""
    lines = read_lines(path)
    if not lines:
        raise ResultsError(f"{path}, line 1: the file is empty, expected the header line")
    found = lines[0].split(",")
    level = layout_of(found, layouts)
    written, columns = layouts[level], layouts[-1]
    check_header(found, [column.name for column in written], path)
    if len(lines) == 1:
        raise ResultsError(f"{path}, line 2: the table is empty (a header and no rows)")
    parsers = [field_parser(column) for column in written]
    rows = [parse_row(text, parsers, written, path, number)
            for number, text in enumerate(lines[1:], start=2)]
    table = pd.DataFrame(rows, columns=[column.name for column in written])
    if level < len(layouts) - 1:
        table = with_older_defaults(table, level)[[column.name for column in columns]]
    table[SOURCE_FILE] = path
    table[SOURCE_LINE] = range(2, len(lines) + 1)
    return table


def with_older_defaults(table, level):
    """The columns a file of an older layout (level 0 plain, 1 method) lacks, as what its
    runs took: the fixed damped step from the model's start, the first iteration taking
    the start as it is; the default parameter set."""
    if level == 0:
        table = table.assign(damping_rule="fixed", equilibrium="damped", start_wage=MODEL_START[0],
                             start_interest_rate=MODEL_START[1], start_tax_rate=MODEL_START[2])
        if "iteration" in table:
            table = table.assign(step=table["damping"],
                                 prices_from=["start" if number == 1 else "damped" for number in table["iteration"]])
    return table.assign(parameters=DEFAULT_PARAMETERS)


def older_defaults_text(fields, level, to_level):
    """The fields, as the model writes them, that a row of layout `level` stands for in
    the newer layout `to_level`; `fields` holds the row's texts by column name (a
    ge_path.csv row has an iteration)."""
    text = []
    if level < 1 <= to_level:
        text += ["fixed", "damped"] + ["%.17g" % price for price in MODEL_START]
        if "iteration" in fields:
            text += [fields["damping"], "start" if fields["iteration"] == "1" else "damped"]
    if level < 2 <= to_level:
        text.append(DEFAULT_PARAMETERS)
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
    elif column.kind == "hash":
        def parse(field):
            if not HASH_PATTERN.fullmatch(field):
                raise BadField(f"{column.name} is {field!r}, not 16 hexadecimal digits")
            return field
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
