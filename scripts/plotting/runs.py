"""The runs to draw: in subsidy order, grouped by their options, checked before drawing."""
import math

import numpy as np

from plotting.labels import cell_text, label, list_text, number_text, options_text
from plotting.naming import name_runs
from results_files import PRICE_COLUMNS, SOURCE_FILE, SOURCE_LINE, TOLERANCE_COLUMNS, UPDATE_COLUMNS, ResultsError

# Runs with the same options and parameter set (the hash of parameters.toml) are drawn
# as one set; the start is not one of them, since a neighbour's start differs from run to run.
OPTION_COLUMNS = ["owner_capital", "damping", "max_iterations", "damping_rule", "equilibrium", "parameters"]
# Option sets drawn together, each in its own line style.
MAX_OPTION_SETS = 4
# Up to this many runs the equilibrium path is drawn price by price; beyond, as convergence.
PATH_RUNS_MAX = 5
# matplotlib's axis limits, margins and ticks overflow near the largest double (1.8e308);
# up to this magnitude a finite value is drawn.
DRAWABLE_MAGNITUDE = 1e300


def prepare_runs(ge, moments, drawn_run_columns):
    """The runs in subsidy order with their option set (`group`, `group_key`, `group_label`),
    their names (`run_name`) and what all share (`shared_text`, plotting.naming), and
    the iteration whose update stopped being a number (`nan_iteration`, 0 if none).
    Refuses, naming the file and line, what cannot be drawn."""
    runs = moments.sort_values(["subsidy"] + OPTION_COLUMNS, kind="stable").reset_index(drop=True)
    option_sets = runs.drop_duplicates(OPTION_COLUMNS)
    if len(option_sets) > MAX_OPTION_SETS:
        extra = option_sets.iloc[MAX_OPTION_SETS]
        raise ResultsError(f"{extra[SOURCE_FILE]}, line {extra[SOURCE_LINE]}: the runs have "
                           f"{len(option_sets)} sets of options ({options_text(extra, OPTION_COLUMNS)} is one); "
                           f"at most {MAX_OPTION_SETS} can be drawn together: give each set its own call")
    keys = [group_key(run) for _, run in runs.iterrows()]
    order = list(dict.fromkeys(group_key(run) for _, run in option_sets.iterrows()))
    runs["group_key"] = keys
    runs["group"] = [order.index(key) for key in keys]
    runs["shared_text"] = name_runs(runs)
    runs["nan_iteration"] = runs["run_id"].map(first_nan_updates(ge)).fillna(0).astype(int)
    check_drawable(ge, PRICE_COLUMNS + UPDATE_COLUMNS)
    check_drawable(runs, drawn_run_columns)
    return runs


def group_key(run):
    """The options of a run as one text, the same for every run of its set."""
    return ";".join(f"{name}={cell_text(name, run[name])}" for name in OPTION_COLUMNS)


def first_nan_updates(ge):
    """Per run_id, the first iteration whose raw update has a price that is not a number:
    the iteration the model's standard error names."""
    not_numbers = ge[UPDATE_COLUMNS].isna().any(axis=1)
    return ge[not_numbers].groupby("run_id")["iteration"].min()


def check_drawable(table, columns):
    for name in columns:
        too_large = table[name].abs().between(DRAWABLE_MAGNITUDE, math.inf, inclusive="neither")
        if too_large.any():
            row = table[too_large].iloc[0]
            raise ResultsError(f"{row[SOURCE_FILE]}, line {row[SOURCE_LINE]}: {name} is "
                               f"{number_text(row[name])}, too large to draw (the figures take finite "
                               f"numbers up to {DRAWABLE_MAGNITUDE:g} in magnitude)")


def convergence(ge):
    """Per iteration, the largest of the three price differences |update - price in force|
    over its tolerance (that of the run's parameter set): below 1 on every price means the
    run settled. Not a number when any difference is not a number."""
    ratios = [((ge["updated_" + price] - ge[price]).abs() / ge[TOLERANCE_COLUMNS[price]]).to_numpy()
              for price in PRICE_COLUMNS]
    return np.maximum.reduce(ratios)  # propagates a NaN, unlike max()


def single_subsidy(runs):
    """All runs share one subsidy: the figures draw bars with numbers instead of lines."""
    return runs["subsidy"].nunique() == 1


def not_drawn_note(runs, columns):
    """Which drawn columns are not finite, and in which runs (by subsidy, or by name when
    they share one), in a few lines."""
    lines = []
    for name in columns:
        missing = runs[~runs[name].map(math.isfinite)]
        if len(missing):
            which = ("; ".join(missing["run_name"]) if single_subsidy(runs)
                     else "subsidy " + list_text([number_text(s) for s in missing["subsidy"]], 6))
            lines.append(f"{label(name).lower()} in {len(missing)} run{'s' if len(missing) > 1 else ''} ({which})")
    return lines
