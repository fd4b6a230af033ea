"""Reading the model's results directories (ge_path.csv and moments.csv).

Every field is checked against the file layout of docs/command_line_and_results.md
before anything is drawn, so a bad file gives one message naming the file and line.
Real numbers are parsed by Python's float(), which rounds correctly, so each one is
the double the model wrote.
"""
import os
import re

import pandas as pd

RUN_COLUMNS = ["run_id", "run", "subsidy", "owner_capital", "damping", "max_iterations"]
PRICE_COLUMNS = ["wage", "interest_rate", "tax_rate"]
UPDATE_COLUMNS = ["updated_wage", "updated_interest_rate", "updated_tax_rate"]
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
    "intergenerational_income_slope", "welfare", "income_gini",
]
# The equilibrium method and its start, after the columns that came first.
METHOD_COLUMNS = ["damping_rule", "equilibrium", "start_wage", "start_interest_rate", "start_tax_rate"]
EARLIER_GE_PATH_COLUMNS = (RUN_COLUMNS + ["iteration"] + PRICE_COLUMNS + UPDATE_COLUMNS
                           + ["agg_capital", "agg_labour", "agg_gross_earnings", "agg_subsidy", "settled"])
EARLIER_MOMENTS_COLUMNS = (RUN_COLUMNS + ["iterations", "ended"] + PRICE_COLUMNS + UPDATE_COLUMNS
                           + MOMENT_COLUMNS)
GE_PATH_COLUMNS = EARLIER_GE_PATH_COLUMNS + METHOD_COLUMNS + ["step", "prices_from"]
MOMENTS_COLUMNS = EARLIER_MOMENTS_COLUMNS + METHOD_COLUMNS

OWNER_CAPITAL_VALUES = ("business-minus-own", "own-minus-business")
ENDED_VALUES = ("settled", "not-a-number", "iteration-cap", "cycle")
COUNT_COLUMNS = {"run", "max_iterations", "iteration", "iterations"}
TEXT_COLUMNS = {"run_id"}
CHOICE_COLUMNS = {"owner_capital": OWNER_CAPITAL_VALUES, "ended": ENDED_VALUES,
                  "settled": ("0", "1"), "damping_rule": ("fixed", "auto"),
                  "equilibrium": ("damped", "anderson"),
                  "prices_from": ("start", "damped", "accelerated", "fallback")}

# Files of the program before it had a choice of method and start hold the
# columns before METHOD_COLUMNS; their runs used the fixed damped step from the
# model's own start, the first iteration taking the start as it is.
MODEL_START = (21000.0, 0.21699999272823334, 0.0)

# What %.17g, nan, inf and -inf can produce; float() alone would also take
# "1_000", " 1", "infinity" and "-nan".
REAL_PATTERN = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|nan|-?inf")
COUNT_PATTERN = re.compile(r"[1-9]\d*")


class ResultsError(Exception):
    """Input the tool cannot use, or an output it cannot write; the text names the file."""


def read_results(directories):
    """Both tables of all directories, one row per iteration and one per run.

    Returns (ge_path, moments) as DataFrames with the files' columns plus `directory`."""
    ge_frames, moment_frames = [], []
    first_seen = {}
    for directory in directories:
        if not os.path.isdir(directory):
            raise ResultsError(f"{directory}: no such directory")
        moments_path = os.path.join(directory, "moments.csv")
        ge_path = os.path.join(directory, "ge_path.csv")
        moments = read_table(moments_path, MOMENTS_COLUMNS)
        ge = read_table(ge_path, GE_PATH_COLUMNS)
        for line, run_id in zip(moments["line"], moments["run_id"]):
            if run_id in first_seen:
                raise ResultsError(f"{moments_path}, line {line}: run_id {run_id} appears twice "
                                   f"(first in {first_seen[run_id]}); each run may be given once")
            first_seen[run_id] = f"{moments_path}, line {line}"
        check_iterations(ge, ge_path, moments, moments_path)
        ge_frames.append(ge.assign(directory=directory))
        moment_frames.append(moments.assign(directory=directory))
    return (pd.concat(ge_frames, ignore_index=True).drop(columns="line"),
            pd.concat(moment_frames, ignore_index=True).drop(columns="line"))


def read_table(path, columns):
    """One results file as a DataFrame with a `line` column (1 is the header)."""
    try:
        with open(path, encoding="utf-8", errors="replace", newline="") as file:
            lines = file.read().split("\n")
    except FileNotFoundError:
        raise ResultsError(f"{path}: no such file") from None
    except OSError as error:
        raise ResultsError(f"{path}: cannot be read: {error.strerror}") from None
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        raise ResultsError(f"{path}, line 1: the file is empty, expected the header line")
    found = lines[0].split(",")
    earlier = EARLIER_LAYOUTS.get(tuple(columns))
    written = earlier if found == earlier else columns
    check_header(found, written, path)
    if len(lines) == 1:
        raise ResultsError(f"{path}, line 2: the table is empty (a header and no rows)")
    rows = [parse_row(text, written, path, number)
            for number, text in enumerate(lines[1:], start=2)]
    table = pd.DataFrame(rows, columns=written)
    if written is not columns:
        table = with_earlier_defaults(table)[columns]
    table["line"] = range(2, len(lines) + 1)
    return table


EARLIER_LAYOUTS = {tuple(GE_PATH_COLUMNS): EARLIER_GE_PATH_COLUMNS,
                   tuple(MOMENTS_COLUMNS): EARLIER_MOMENTS_COLUMNS}


def with_earlier_defaults(table):
    """The method columns of a file from before they existed: what that program did."""
    table = table.assign(damping_rule="fixed", equilibrium="damped", start_wage=MODEL_START[0],
                         start_interest_rate=MODEL_START[1], start_tax_rate=MODEL_START[2])
    if "iteration" in table:
        first = table["iteration"] == 1
        table = table.assign(step=table["damping"],
                             prices_from=["start" if f else "damped" for f in first])
    return table


def check_header(found, columns, path):
    missing = [name for name in columns if name not in found]
    if missing:
        raise ResultsError(f"{path}, line 1: missing column{'s' if len(missing) > 1 else ''} "
                           + ", ".join(missing))
    unexpected = [name for name in found if name not in columns]
    if unexpected:
        raise ResultsError(f"{path}, line 1: unexpected column{'s' if len(unexpected) > 1 else ''} "
                           + ", ".join(repr(name) for name in unexpected))
    for position, (name, expected) in enumerate(zip(found, columns), start=1):
        if name != expected:
            raise ResultsError(f"{path}, line 1: wrong header: column {position} is {name}, "
                               f"expected {expected}")
    if len(found) != len(columns):
        raise ResultsError(f"{path}, line 1: wrong header: {len(found)} columns, expected {len(columns)}")


def parse_row(text, columns, path, line):
    if not text:
        raise ResultsError(f"{path}, line {line}: empty line")
    fields = text.split(",")
    if len(fields) != len(columns):
        raise ResultsError(f"{path}, line {line}: {len(fields)} fields, the header has {len(columns)}")
    return [parse_field(field, name, path, line) for field, name in zip(fields, columns)]


def parse_field(field, name, path, line):
    if name in TEXT_COLUMNS:
        if not field:
            raise ResultsError(f"{path}, line {line}: {name} is empty")
        return field
    if name in CHOICE_COLUMNS:
        allowed = CHOICE_COLUMNS[name]
        if field not in allowed:
            raise ResultsError(f"{path}, line {line}: {name} is {field!r}, expected one of "
                               + ", ".join(allowed))
        return int(field) if name == "settled" else field
    if name in COUNT_COLUMNS:
        if not COUNT_PATTERN.fullmatch(field):
            raise ResultsError(f"{path}, line {line}: {name} is {field!r}, not a whole number >= 1")
        return int(field)
    if not REAL_PATTERN.fullmatch(field):
        raise ResultsError(f"{path}, line {line}: {name} is {field!r}, not a number "
                           "(expected digits as %.17g writes them, nan, inf or -inf)")
    return float(field)


def check_iterations(ge, ge_path, moments, moments_path):
    """Each run's iterations in ge_path.csv are 1, 2, ... and as many as moments.csv says."""
    made = {}
    runs = set(moments["run_id"])
    for line, run_id, iteration in zip(ge["line"], ge["run_id"], ge["iteration"]):
        if run_id not in runs:
            raise ResultsError(f"{ge_path}, line {line}: run_id {run_id} has no row in {moments_path}")
        expected = made.get(run_id, 0) + 1
        if iteration != expected:
            raise ResultsError(f"{ge_path}, line {line}: iteration {iteration} of run_id {run_id}, "
                               f"expected {expected}")
        made[run_id] = iteration
    for line, run_id, iterations in zip(moments["line"], moments["run_id"], moments["iterations"]):
        if made.get(run_id, 0) != iterations:
            raise ResultsError(f"{moments_path}, line {line}: iterations is {iterations}, but {ge_path} "
                               f"holds {made.get(run_id, 0)} iterations of run_id {run_id}")
