"""The household model in this Python process: its parameters, its runs, its estimation and experiments.

    import household
    p = household.defaults()
    p["preferences.discount_factor"] = 0.95
    result = household.solve(p, subsidy=0.7, owner_capital="own-minus-business", damping=0.5)
    result.moments        # a pandas Series, named as the columns of moments.csv
    result.path           # the ge_path.csv table of the run, as a DataFrame

Every run is the model's program's own run (the same entry, the same stages) made
here, without starting a program: its numbers are those of household_model's
results files bit for bit, on any number of threads. While the model runs the GIL
is released; Ctrl-C (KeyboardInterrupt) stops it before its next stage starts.
A refused parameter or option raises ValueError with the line the program would
print, without the program's name.
"""
import io
import numbers
import os
import sys
from typing import NamedTuple

import pandas as pd

from . import _household as _core
from ._household import Parameters, defaults, moment_names, parameter_names

__all__ = ["Parameters", "Prices", "Result", "Estimation", "Experiment", "defaults", "parameter_names",
           "parameter_table", "moment_names", "solve", "simulate_moments", "estimate", "experiment", "MOMENT_NAMES",
           "OPTION_SLOTS"]

MOMENT_NAMES = tuple(moment_names())
# The options of a working or retirement state, the last index but one of the
# value and next-capital arrays: the worker's (in retirement the pension), the
# unincorporated business, the incorporated business entered (its entry cost
# paid) and continued (run in the period before).
OPTION_SLOTS = ("worker_or_pension", "non_incorp", "incorp_entered", "incorp_continued")

# The text columns of the results tables; every other column is a number.
_TEXT_COLUMNS = ["run_id", "owner_capital", "ended", "damping_rule", "equilibrium", "prices_from", "parameters"]


class Prices(NamedTuple):
    """A wage, an interest rate and a tax rate: the prices of the model."""
    wage: float
    interest_rate: float
    tax_rate: float


def parameter_table():
    """Every parameter with its default, meaning, unit, valid range and precision, by name."""
    rows = _core._parameter_rows()
    table = pd.DataFrame(rows, columns=["name", "default", "meaning", "unit", "valid", "type"])
    return table.set_index("name")


def _table(text, text_columns=None):
    """A results table's text (header and rows) as the DataFrame of the same numbers.

    text_columns: the columns kept as the file's text exactly (a reform named "nan"
    or "1" stays that name); otherwise the results tables' text columns.
    """
    columns = text.split("\n", 1)[0].split(",")
    if text_columns is not None:
        numbers = {name: ["nan", ""] for name in columns if name not in text_columns}
        return pd.read_csv(io.StringIO(text), float_precision="round_trip", dtype=dict.fromkeys(text_columns, str),
                           keep_default_na=False, na_values=numbers)
    types = {name: str for name in _TEXT_COLUMNS if name in columns}
    # "nan" is not a number; an empty field (in the panel) a number that does not apply.
    return pd.read_csv(io.StringIO(text), float_precision="round_trip", dtype=types, keep_default_na=False,
                       na_values=["nan", ""])


def _real(option, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{option}: a number, not {type(value).__name__}")
    return str(int(value)) if isinstance(value, numbers.Integral) else repr(float(value))


def _whole(option, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{option}: an integer, not {type(value).__name__}")
    return str(int(value)) if isinstance(value, numbers.Integral) else repr(float(value))


def _word(option, value):
    if not isinstance(value, str):
        raise TypeError(f"{option}: a string, not {type(value).__name__}")
    return value


def _start(value):
    if isinstance(value, str):
        return value
    if isinstance(value, Result):
        value = value.prices
    prices = list(value)
    if len(prices) != 3:
        return ",".join(str(p) for p in prices)  # the program says what three numbers it expects
    return ",".join(_real("start_prices", p) for p in prices)


def _arguments(subsidy, owner_capital, damping, equilibrium, start_prices, max_iterations, threads):
    """The options as household_model's command line, which judges them with its own lines."""
    arguments = ["--subsidies=" + _real("subsidy", subsidy)]
    if owner_capital is not None:
        arguments.append("--owner-capital=" + _word("owner_capital", owner_capital))
    if damping is not None:
        arguments.append("--damping=" + (damping if isinstance(damping, str) else _real("damping", damping)))
    if equilibrium is not None:
        arguments.append("--equilibrium=" + _word("equilibrium", equilibrium))
    if start_prices is not None:
        arguments.append("--start-prices=" + _start(start_prices))
    if max_iterations is not None:
        arguments.append("--max-iterations=" + _whole("max_iterations", max_iterations))
    if threads is not None:
        arguments.append("--threads=" + _whole("threads", threads))
    return arguments


def _progress(progress):
    if progress is True:
        return print
    if progress is False:
        return None
    if progress is not None and not callable(progress):
        raise TypeError("progress: a callable taking each line, True (print them) or None")
    return progress


class Result:
    """One model run: its moments, its equilibrium path, its prices and its solution.

    The value and policy arrays (`arrays`, their dimension names in `dims`) are
    read-only NumPy views of the run's own memory, which lives as long as the
    result or any of its views does.
    """

    def __init__(self, core):
        self._core = core
        self._moments = None

    @property
    def moments(self):
        """The 28 moments, a Series named as the columns of moments.csv."""
        if self._moments is None:
            self._moments = pd.Series(self._core.moment_values, index=MOMENT_NAMES, name="moments")
        return self._moments.copy()

    @property
    def path(self):
        """Every equilibrium iteration, the columns and numbers of ge_path.csv."""
        return _table(self._core.path_table)

    @property
    def row(self):
        """The run's row of moments.csv (options, how it ended, prices, moments), a one-row DataFrame."""
        return _table(self._core.moments_table)

    @property
    def panel(self):
        """Every simulated person and period of both generations: panel.csv.gz's table (docs/panel.md)."""
        return _table(self._core.panel_table)

    @property
    def profiles(self):
        """The life-cycle profiles by generation and age: profiles.csv's table (docs/panel.md)."""
        return _table(self._core.profiles_table)

    @property
    def prices(self):
        """The prices in force in the last iteration: where a run that settled settled."""
        return Prices(*self._core.prices)

    @property
    def updated(self):
        """The last raw update of the prices, computed from the aggregates."""
        return Prices(*self._core.updated)

    @property
    def start_prices(self):
        return Prices(*self._core.start_prices)

    @property
    def ended(self):
        """How the equilibrium loop ended: settled, not-a-number, iteration-cap or cycle."""
        return self._core.ended

    @property
    def settled(self):
        return self._core.settled

    @property
    def iterations(self):
        return self._core.iterations

    @property
    def subsidy(self):
        return self._core.subsidy

    @property
    def parameters(self):
        return self._core.parameters

    @property
    def run_id(self):
        return self._core.run_id

    @property
    def warnings(self):
        """The lines household_model would print on standard error for this run (not an equilibrium, and why)."""
        return list(self._core.warnings)

    @property
    def arrays(self):
        """The value and policy arrays by name, read-only views without a copy."""
        return self._core.arrays

    @property
    def dims(self):
        """Each array's dimension names, outermost first."""
        return {name: tuple(dims) for name, dims in _core._array_dims().items()}

    def __repr__(self):
        return (f"household.Result(subsidy {self.subsidy!r}, {self.ended} after {self.iterations} iterations, "
                f"prices {tuple(self.prices)})")


def solve(parameters=None, subsidy=0.7, *, owner_capital=None, damping=None, equilibrium=None, start_prices=None,
          max_iterations=None, threads=None, progress=None):
    """One complete model run for one subsidy, as household_model makes it.

    parameters: a Parameters, a dict of names and values (set on the defaults), or None.
    The options are household_model's and take its values, with its defaults when
    not given: owner_capital "business-minus-own" or "own-minus-business"; damping a
    step in (0, 1] or "auto"; equilibrium "damped" or "anderson"; start_prices
    (wage, interest rate, tax rate), a Result (its prices) or "previous" (where the
    latest solve of this process settled); max_iterations; threads (the OpenMP
    runtime's default when not given). progress: a callable handed each of the
    program's progress lines ("Iteration : 0", ...) on this thread, or True to print them.
    """
    arguments = _arguments(subsidy, owner_capital, damping, equilibrium, start_prices, max_iterations, threads)
    return Result(_core._solve(parameters, arguments, _progress(progress)))


def simulate_moments(parameters=None, subsidy=0.7, **options):
    """The moments of solve(parameters, subsidy, **options): the function an estimation library calls."""
    return solve(parameters, subsidy, **options).moments


class Estimation:
    """An estimation's outputs: the tables household_estimate writes, read back from its folder."""

    def __init__(self, folder, status):
        self.folder = folder
        # 0: standard errors at both steps; 2: not at one step or both, or a check beyond its
        # bound (diagnostics.csv: the steps disagree, a parameter on one moment, a zero row)
        self.status = status
        self.estimates = self._read("estimates.csv")
        self.fit = self._read("fit.csv")
        self.evaluations = self._read("evaluations.csv")
        self.summary = self._read("summary.csv")
        self.best_parameters = Parameters.from_toml(os.path.join(folder, "best_parameters.toml"))

    def _read(self, name):
        with open(os.path.join(self.folder, name), encoding="utf-8") as table:
            return _table(table.read())

    def __repr__(self):
        return f"household.Estimation({self.folder!r}, status {self.status})"


def _path_argument(path):
    path = os.fspath(path)
    return "./" + path if path.startswith("-") else path


def estimate(file, out, *, resume=False, threads=None, progress=None):
    """household_estimate FILE --out DIR [--resume] [--threads N], run in this process.

    Writes the program's files in out (its log first, so that resume=True continues an
    interrupted estimation) and returns them as an Estimation. The program's lines go
    to progress (a callable, or True to print them), else to standard error.
    """
    arguments = [_path_argument(file), "--out=" + os.fspath(out)]
    if resume:
        arguments.append("--resume")
    if threads is not None:
        arguments.append("--threads=" + _whole("threads", threads))
    status, line = _core._estimate(arguments, _progress(progress))
    if status == 64:
        raise ValueError(line)
    if status not in (0, 2):
        raise RuntimeError(line or f"household_estimate ended with status {status}")
    return Estimation(os.fspath(out), status)


# The text columns of the experiment's tables; every other column is a number.
_EXPERIMENT_TEXT = {
    "comparison": ["reform", "equilibrium", "prices", "quantity"],
    "welfare": ["reform", "equilibrium", "group_kind", "group", "cev_reoptimised_within_tolerance"],
    "summary": ["reform", "equilibrium"],
    "economies": ["reform", "economy", "ended", "from_log"],
}


class Experiment:
    """A policy experiment's outcome: household_experiment's tables as DataFrames.

    comparison, welfare: the tables of comparison.csv and welfare.csv (docs/experiments.md);
    summary: per reform and equilibrium the percent change of the wage, interest rate,
    tax and welfare moment and everyone's consumption equivalents (the program's
    summary table, every number to the bit); economies: each economy solved or replayed.
    """

    def __init__(self, tables, status, folder):
        self.status = status  # 0, or 2: an equilibrium did not settle or an equivalent is not within its tolerance
        self.folder = folder  # where the files and the log are, or None
        self.settled = tables["all_settled"]
        self.within_tolerance = tables["all_within_tolerance"]
        self.rescaled_solves = tables["rescaled_solves"]
        self.rescaled_replayed = tables["rescaled_replayed"]
        for name, text_columns in _EXPERIMENT_TEXT.items():
            setattr(self, name, _table(tables[name], text_columns))

    def __repr__(self):
        return (f"household.Experiment({len(self.economies)} economies, status {self.status}"
                + (f", in {self.folder!r})" if self.folder is not None else ")"))


def experiment(file, out=None, *, resume=False, threads=None, progress=None):
    """household_experiment FILE [--out DIR [--resume]] [--threads N], run in this process.

    Returns the experiment's tables as an Experiment. Without out nothing is written;
    with out the program's log and files are written there, as the program writes
    them, and resume=True continues the experiment logged there (an interrupted one).
    threads: the solver's team (default: the file's, else the OpenMP runtime's).
    progress: a callable handed each line the program prints on standard error (an
    economy or re-solve as it ends, the summary table), or True to print them.
    """
    arguments = [_path_argument(file)]
    if out is not None:
        arguments += ["--out", _path_argument(out)]
    if resume:
        arguments.append("--resume")
    if threads is not None:
        arguments.append("--threads=" + _whole("threads", threads))
    status, line, tables = _core._experiment(arguments, _progress(progress))
    if status == 64:
        raise ValueError(line)
    if tables is None or status not in (0, 2):
        raise RuntimeError(line or f"household_experiment ended with status {status}")
    return Experiment(tables, status, None if out is None else os.fspath(out))
