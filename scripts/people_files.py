"""The people of the model's runs: reading panel.csv.gz and profiles.csv (written with
--panel), and the rules of docs/panel.md that compute the 28 moments and the profiles
from the panel.

The rules are written out as loops in the panel's row order, in the order of additions
the program itself uses, so that what they compute is the model's own number bit for
bit: a sum is formed left to right (not pandas' or NumPy's pairwise sums), a division
in the stated order, the intergenerational slope in double and rounded to single
precision where the model rounds it. The tests hold them to the program's files.
"""
import functools
import gzip
import io
import math
import operator
import os
import zlib

import numpy as np
import pandas as pd

from results_files import ResultsError, check_header, read_lines

# The columns of the panel whose absence is an empty field, read as not a number.
PANEL_COLUMNS = [
    "run_id", "run", "generation", "person", "parent", "period", "age", "education",
    "ability_employee_index", "ability_non_incorp_index", "ability_incorp_index",
    "ability_employee", "ability_non_incorp", "ability_incorp",
    "ability_employee_draw", "ability_non_incorp_draw", "ability_incorp_draw",
    "family_capital_index", "family_capital", "taste_college_index", "taste_elite_index",
    "career", "career_at_transfer", "business_in", "business_out",
    "capital_index", "capital", "next_capital_index", "next_capital", "business_capital",
    "shock_index", "shock", "taste_non_incorp_index", "taste_incorp_index", "income", "consumption",
    "transfer_given_index", "transfer_given", "transfer_received_index", "transfer_received", "initial_value",
]
PERCENTILES = [10, 25, 50, 75, 90]
DISTRIBUTED = ["capital", "income", "consumption"]
PROFILE_COLUMNS = (
    ["run_id", "run", "generation", "period", "age", "count"]
    + [f"{name}_{statistic}" for name in DISTRIBUTED for statistic in ["mean"] + [f"p{p}" for p in PERCENTILES]]
    + ["share_school", "share_worker", "share_pension", "share_non_incorp", "share_incorp",
       "share_no_college", "share_college", "share_elite",
       "wealth_gini", "wealth_top1_share", "wealth_top10_share"])

WORKER, NON_INCORP, INCORP = 0, 1, 2
RETIRE_AGE = 9  # the first retirement period (age 65)
TRANSFER_PERIOD = 6  # age 50
FIRST_MOMENT_PERIOD, LAST_MOMENT_PERIOD = 1, 7  # ages 25 to 55


PANEL_FILE, PROFILES_FILE, ARRAYS_FILE = "panel.csv.gz", "profiles.csv", "arrays.h5"


def read_panel(path, columns=None):
    """The panel as a DataFrame (the columns named, or all); every real number reads back to
    the double the model wrote. A file that is not the model's panel is a ResultsError."""
    try:
        with gzip.open(path, "rt", encoding="utf-8") as file:
            header = file.readline().rstrip("\n").split(",")
    except FileNotFoundError:
        raise ResultsError(f"{path}: no such file") from None
    except (OSError, EOFError, zlib.error) as error:
        raise ResultsError(f"{path}: not a gzip file: {error}") from None
    check_header(header, PANEL_COLUMNS, path)
    try:
        return pd.read_csv(path, usecols=columns, float_precision="round_trip")
    except (OSError, EOFError, zlib.error, ValueError, pd.errors.ParserError) as error:
        raise ResultsError(f"{path}: cannot be read: {error}") from None


def read_profiles(path):
    """profiles.csv as a DataFrame, its header checked."""
    lines = read_lines(path)
    if not lines:
        raise ResultsError(f"{path}, line 1: the file is empty, expected the header line")
    check_header(lines[0].split(","), PROFILE_COLUMNS, path)
    try:
        return pd.read_csv(io.StringIO("\n".join(lines)), float_precision="round_trip")
    except (ValueError, pd.errors.ParserError) as error:
        raise ResultsError(f"{path}: cannot be read: {error}") from None


class Panels:
    """The panel files of the directories, read when a run's rows are first asked for (a
    figure draws a few runs of a sweep, and each file is large)."""

    def __init__(self, files):
        self.files = files  # run_id -> the panel file holding its rows
        self.read = {}

    def run_ids(self):
        return set(self.files)

    def rows(self, run_id):
        """The run's rows with the columns the figures draw."""
        path = self.files[run_id]
        if path not in self.read:
            self.read[path] = read_panel(path, ["run_id", "generation", "capital"])
        table = self.read[path]
        return table[table["run_id"] == run_id]


def read_people(directories, run_ids):
    """What the directories hold of the runs' people: (profiles, panels, arrays), each None
    when no directory has its file. panels reads the runs' rows when asked (Panels); arrays
    maps a run_id to its group in an open arrays.h5. Every run_id must be one of run_ids."""
    profiles, panel_files, arrays = [], {}, {}
    for directory in directories:
        path = os.path.join(directory, PROFILES_FILE)
        mine = None
        if os.path.lexists(path):
            mine = known_runs(read_profiles(path), run_ids, path)
            profiles.append(mine)
        path = os.path.join(directory, PANEL_FILE)
        if os.path.lexists(path):
            # Written with the profiles beside it, it holds their runs; alone, it is read for them.
            held = mine if mine is not None else known_runs(read_panel(path, ["run_id"]), run_ids, path)
            panel_files.update({run_id: path for run_id in set(held["run_id"])})
        path = os.path.join(directory, ARRAYS_FILE)
        if os.path.lexists(path):
            arrays.update(read_arrays(path, run_ids))
    return (pd.concat(profiles, ignore_index=True) if profiles else None,
            Panels(panel_files) if panel_files else None,
            arrays or None)


def known_runs(table, run_ids, path):
    unknown = sorted(set(table["run_id"]) - set(run_ids))
    if unknown:
        raise ResultsError(f"{path}: run_id {unknown[0]} has no row in moments.csv")
    return table


def read_arrays(path, run_ids):
    """The groups run_1, run_2, ... of an arrays.h5 by their run_id."""
    import h5py  # only where arrays are drawn

    try:
        file = h5py.File(path, "r")
    except OSError as error:
        raise ResultsError(f"{path}: not an HDF5 file: {error}") from None
    groups = {}
    for name, group in file.items():
        if not name.startswith("run_"):
            continue
        run_id = group.attrs.get("run_id")
        if run_id not in run_ids:
            raise ResultsError(f"{path}: {name} is run_id {run_id}, which has no row in moments.csv")
        groups[run_id] = group
    return groups


def total(values):
    """The sum of values from the first to the last, as the model adds them."""
    return functools.reduce(operator.add, values, 0.0)


def divide(a, b):
    """a / b as the model divides: by zero it is an infinity or not a number, as IEEE says."""
    with np.errstate(divide="ignore", invalid="ignore"):
        return float(np.float64(a) / np.float64(b))


def single(value):
    """value rounded to single precision and widened back."""
    return float(np.float32(value))


def moment_careers(rows):
    """The careers the moments count, by period: the career lived, but at age 50 the one
    re-read with the transfer (career_at_transfer)."""
    careers = {}
    for period, career, at_transfer in zip(rows["period"], rows["career"], rows["career_at_transfer"]):
        careers[period] = at_transfer if period == TRANSFER_PERIOD else career
    return careers


def people(panel, generation):
    """Each person of a generation in person order: its rows in period order."""
    rows = panel[panel["generation"] == generation]
    return [group for _, group in rows.groupby("person", sort=True)]


def moments_from_panel(panel, welfare_shift):
    """The 28 moments of one run from its panel rows, by the rules of docs/panel.md, in
    the order of moments.csv."""
    first = people(panel, 1)
    second = people(panel, 2)
    n = len(first)
    education = [int(p["education"].iloc[0]) for p in first]
    careers = [moment_careers(p) for p in first]
    incomes = [dict(zip(p["period"], p["income"])) for p in first]
    working = range(FIRST_MOMENT_PERIOD, LAST_MOMENT_PERIOD + 1)

    education_counts = [education.count(e) for e in range(3)]
    education_shares = [divide(education_counts[e], n) for e in range(3)]
    career_counts = [sum(1 for c in careers for t in working if c[t] == k) for k in range(3)]
    career_total = sum(career_counts)
    career_shares = [divide(career_counts[k], career_total) for k in range(3)]
    income_by_education = []
    for e in range(3):
        s = total(incomes[i][t] for i in range(n) if education[i] == e for t in working)
        income_by_education.append(divide(divide(s, education_counts[e]), 7.0))
    income_by_career = []
    for k in range(3):
        s = total(incomes[i][t] for i in range(n) for t in working if careers[i][t] == k)
        income_by_career.append(divide(s, career_counts[k]))
    moves = [[0.0] * 3 for _ in range(3)]
    for c in careers:
        for t in range(FIRST_MOMENT_PERIOD + 1, LAST_MOMENT_PERIOD + 1):
            if c[t - 1] >= 0 and c[t] >= 0:
                moves[c[t - 1]][c[t]] += 1.0
    transitions = [divide(moves[a][b], sum(moves[a])) for a in range(3) for b in range(3)]
    return (education_shares + career_shares + income_by_education + income_by_career + transitions
            + first_business_ages(careers) + business_durations(careers)
            + [intergenerational_slope(first, second), welfare(first, welfare_shift), income_gini(first)])


def first_business_ages(careers):
    count = {NON_INCORP: 0.0, INCORP: 0.0}
    ages = {NON_INCORP: 0.0, INCORP: 0.0}
    for c in careers:
        started = set()
        for t in range(0, LAST_MOMENT_PERIOD + 1):
            if c[t] in count and c[t] not in started:
                started.add(c[t])
                count[c[t]] += 1.0
                ages[c[t]] += 5 * t + 20
    return [divide(ages[NON_INCORP], count[NON_INCORP]), divide(ages[INCORP], count[INCORP])]


def business_durations(careers):
    """Completed spells of periods 0 to 7: the rules are tried in order, so an open
    unincorporated spell is settled before anything incorporated."""
    spells = {NON_INCORP: 0.0, INCORP: 0.0}
    years = {NON_INCORP: 0.0, INCORP: 0.0}

    def close(kind, length):
        spells[kind] += 1.0
        years[kind] += 5 * length

    for c in careers:
        open_u = open_i = False
        length_u = length_i = 0.0
        for t in range(0, LAST_MOMENT_PERIOD + 1):
            k = c[t]
            if not open_u and k == NON_INCORP:
                open_u, length_u = True, 1.0
            elif open_u and k == NON_INCORP:
                length_u += 1.0
                if t == LAST_MOMENT_PERIOD:
                    close(NON_INCORP, length_u)
            elif open_u:
                open_u = False
                close(NON_INCORP, length_u)
            elif not open_i and k == INCORP:
                open_i, length_i = True, 1.0
            elif open_i and k == INCORP:
                length_i += 1.0
                if t == LAST_MOMENT_PERIOD:
                    close(INCORP, length_i)
            elif open_i:
                open_i = False
                close(INCORP, length_i)
    return [divide(years[NON_INCORP], spells[NON_INCORP]), divide(years[INCORP], spells[INCORP])]


def log_mean_income(person):
    """ln of the mean income of periods 2 to 5 (ages 30 to 45), 0 when their sum is not positive."""
    income = dict(zip(person["period"], person["income"]))
    s = total(income[t] for t in range(2, 6))
    return math.log(s / 4.0) if s > 0 else 0.0


def intergenerational_slope(first, second):
    """The least-squares slope of the parent's log mean income on the child's: the sums in
    double in person order, the numerator rounded to single precision, the quotient too."""
    x = [log_mean_income(child) for child in second]
    y = [log_mean_income(parent) for parent in first]
    sx, sy = total(x), total(y)
    sxy = total(a * b for a, b in zip(x, y))
    sxx = total(a * a for a in x)
    count = float(len(x))
    numerator = single(count * sxy - sx * sy)
    return single(divide(numerator, count * sxx - sx * sx))


def welfare(first, shift):
    """The mean initial value of the first generation (in person order) less welfare.shift."""
    values = [p["initial_value"].iloc[0] for p in first]
    return total(values) / float(len(values)) - shift


def gini(values, total_in_order):
    """((n + 1) - 2*sum_j (n - j)*y_j/T)/n over the values sorted ascending, T given."""
    y = sorted(values)
    n = len(y)
    weighted = total(float(n - j) * v for j, v in enumerate(y))
    return ((n + 1) - divide(2 * weighted, total_in_order)) / n


def income_gini(first):
    """Incomes of every period 0 to 8 of everyone in person order, then of every retirement
    period lived, in person order; their total summed in that order."""
    working = [v for p in first for t, v in zip(p["period"], p["income"]) if t < RETIRE_AGE]
    retired = [v for p in first for t, v in zip(p["period"], p["income"]) if t >= RETIRE_AGE]
    values = working + retired
    return gini(values, total(values))


def nearest_rank(ascending, p):
    """The value at rank ceil(p*n/100), at least 1, of values sorted ascending."""
    rank = max(1, (p * len(ascending) + 99) // 100)
    return ascending[rank - 1]


def distribution(values):
    mean = total(values) / float(len(values))
    if any(math.isnan(v) for v in values):
        return [mean] + [math.nan] * len(PERCENTILES)
    ascending = sorted(values)
    return [mean] + [nearest_rank(ascending, p) for p in PERCENTILES]


def top_share(values, percent):
    """The share of the total (in row order) of the largest ceil(n*percent/100) values,
    added from the largest down."""
    top = max(1, (percent * len(values) + 99) // 100)
    descending = sorted(values, reverse=True)
    return divide(total(descending[:top]), total(values))


def profile_row(rows):
    """One profile row from a group's panel rows, in row order."""
    n = len(rows)
    careers = list(zip(rows["career"], rows["period"]))
    school = sum(1 for c, _ in careers if c < 0)
    worker = sum(1 for c, t in careers if c == WORKER and t < RETIRE_AGE)
    pension = sum(1 for c, t in careers if c == WORKER and t >= RETIRE_AGE)
    education = list(rows["education"])
    capital = list(rows["capital"])
    shares = [school / n, worker / n, pension / n,
              sum(1 for c, _ in careers if c == NON_INCORP) / n, sum(1 for c, _ in careers if c == INCORP) / n]
    shares += [education.count(e) / n for e in range(3)]
    values = [n]
    for name in DISTRIBUTED:
        values += distribution(list(rows[name]))
    return values + shares + [gini(capital, total(capital)), top_share(capital, 1), top_share(capital, 10)]


def profiles_from_panel(panel):
    """The profile rows of one run, without its label: (generation, period or None, values)."""
    rows = []
    for generation in sorted(panel["generation"].unique()):
        mine = panel[panel["generation"] == generation]
        for period in sorted(mine["period"].unique()):
            rows.append((generation, period, profile_row(mine[mine["period"] == period])))
        rows.append((generation, None, profile_row(mine)))
    return rows
