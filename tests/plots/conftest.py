"""Results directories for the plotting tool's tests, made from the model's own files.

Once per session the built model (HOUSEHOLD_MODEL, which CTest sets) runs two subsidies
for one equilibrium iteration each with --results, and one subsidy with the adaptive
step, whose files have the method columns. Every directory the tests write has the
model's headers and its rows as templates: a scenario sets the fields it is about by
name and keeps the model's text in every other, so a column the model adds, drops or
moves reaches the reader exactly as the model writes it. A directory whose runs all
take the fixed damped step from the model's start has the plain layout, as the model
writes it for them; any other has the method columns.
"""
import math
import os
import subprocess
import sys

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(REPO, "scripts")
SCRIPT = os.path.join(SCRIPTS, "plot_results.py")
sys.path.insert(0, SCRIPTS)

from plotting.layout import layout_problems  # noqa: E402
from results_files import DEFAULT_PARAMETERS  # noqa: E402

NAN = math.nan
START = (21000.0, 0.21699999272823334, 0.0)
TOLERANCE = (21.0, 0.00021699999272823333, 0.0001)
PRICES = ["wage", "interest_rate", "tax_rate"]
UPDATES = ["updated_" + name for name in PRICES]

# Raw updates of the four runs with the model's default options, as their report
# prints them: after 6 or 7 iterations the wage and interest rate stop being numbers
# (the standard error names iterations 7, 7, 8 and 8), one iteration later the tax rate too.
DEFAULT_RUN_UPDATES = {
    0.7: [(18767, 0.299884, 0.00678118), (17869.3, 0.347544, 0.00777167),
          (17299.3, 0.383207, 0.00838382), (16821.8, 0.417097, 0.00878483),
          (16180.6, 0.469394, 0.00918619), (14933.3, 0.599457, 0.0097765),
          (NAN, NAN, 0.0111204), (NAN, NAN, NAN)],
    0.7999999999999999: [(18761.7, 0.298997, 0.0080222), (17880.2, 0.345064, 0.00947995),
                         (17298.9, 0.380975, 0.0102894), (16814.5, 0.415073, 0.0107789),
                         (16169.2, 0.467358, 0.0112853), (14970.5, 0.590929, 0.011926),
                         (NAN, NAN, 0.0133996), (NAN, NAN, NAN)],
    0.8999999999999999: [(18764.2, 0.297434, 0.00958119), (17869, 0.343749, 0.0113283),
                         (17302.6, 0.378468, 0.0122035), (16823.1, 0.411861, 0.0127725),
                         (16212.8, 0.460588, 0.0133175), (15148.3, 0.566021, 0.0141108),
                         (9758.46, 2.1727, 0.0159327), (NAN, NAN, 0.0448125), (NAN, NAN, NAN)],
    0.9999999999999999: [(18751.7, 0.296494, 0.0112565), (17854.5, 0.342599, 0.0132101),
                         (17282.8, 0.377314, 0.0143149), (16808.2, 0.4099, 0.0151812),
                         (16214, 0.456851, 0.0158575), (15222.8, 0.552936, 0.0167753),
                         (11083.6, 1.45739, 0.0185578), (NAN, NAN, 0.0380939), (NAN, NAN, NAN)],
}
DEFAULT_NAN_ITERATIONS = {0.7: 7, 0.7999999999999999: 7, 0.8999999999999999: 8, 0.9999999999999999: 8}
DEFAULT_RUN_MOMENTS = [0.401833, 0.271667, 0.3265, 0, 0.534357, 0.465643] + [NAN] * 9 + [
    0, 0.536874, 0.463126, 0, 0.531762, 0.468238, 27.4067, 28.8077, 9.89888, 16.7212,
    NAN, -10009.1, NAN]
MOMENT_NAMES = [
    "share_no_college", "share_college", "share_elite", "share_worker", "share_non_incorp", "share_incorp",
    "mean_income_no_college", "mean_income_college", "mean_income_elite",
    "mean_income_worker", "mean_income_non_incorp", "mean_income_incorp",
    "transition_worker_to_worker", "transition_worker_to_non_incorp", "transition_worker_to_incorp",
    "transition_non_incorp_to_worker", "transition_non_incorp_to_non_incorp", "transition_non_incorp_to_incorp",
    "transition_incorp_to_worker", "transition_incorp_to_non_incorp", "transition_incorp_to_incorp",
    "mean_start_age_non_incorp", "mean_start_age_incorp",
    "mean_business_years_non_incorp", "mean_business_years_incorp",
    "intergenerational_income_slope", "welfare", "income_gini",
]
MODEL_OPTIONS = ["--subsidies", "0.7,1", "--max-iterations", "1", "--owner-capital", "own-minus-business",
                 "--damping", "0.5", "--threads", "2"]
METHOD_OPTIONS = ["--subsidies", "0.7", "--max-iterations", "1", "--owner-capital", "own-minus-business",
                  "--damping", "auto", "--threads", "2"]


def real_text(value):
    """A number as the model writes it."""
    if isinstance(value, str):
        return value
    if isinstance(value, int):
        return str(value)
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    return "%.17g" % value


def read_csv_rows(path):
    """The header and the rows of a results file, each row a dict of the fields' texts."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    header = lines[0].split(",")
    return header, [dict(zip(header, line.split(","))) for line in lines[1:]]


class ModelFiles:
    """The model's results files: headers and the rows used as templates, of the plain
    layout and (`method`) of the method layout."""

    def __init__(self, directory, method=None):
        self.directory = str(directory)
        self.ge_header, self.ge_rows = read_csv_rows(os.path.join(directory, "ge_path.csv"))
        self.moments_header, self.moment_rows = read_csv_rows(os.path.join(directory, "moments.csv"))
        self.method = method


def model_results(model, options, directory):
    result = subprocess.run([model, *options, "--results", str(directory), "--report", str(directory / "report.txt")],
                            capture_output=True, text=True, timeout=900)
    # One iteration ends at the cap: status 2, not an equilibrium.
    assert result.returncode == 2, result.stderr
    return directory


@pytest.fixture(scope="session")
def model_files(tmp_path_factory):
    model = os.environ.get("HOUSEHOLD_MODEL")
    if not model:
        pytest.fail("HOUSEHOLD_MODEL must name the built household_model (CTest sets it)")
    method = ModelFiles(model_results(model, METHOD_OPTIONS, tmp_path_factory.mktemp("model_method_results")))
    files = ModelFiles(model_results(model, MODEL_OPTIONS, tmp_path_factory.mktemp("model_results")), method)
    # The plain layout is the method layout without the method columns at the end.
    assert files.ge_header == method.ge_header[:len(files.ge_header)]
    assert files.moments_header == method.moments_header[:len(files.moments_header)]
    return files


def run_id(subsidy, owner_capital, damping, max_iterations, damping_rule="fixed", equilibrium="damped",
           start=START, parameters=None):
    text = (f"subsidy={subsidy:.17g};owner_capital={owner_capital};"
            f"damping={'auto' if damping_rule == 'auto' else f'{damping:.17g}'};max_iterations={max_iterations}")
    if equilibrium != "damped":
        text += f";equilibrium={equilibrium}"
    if start != START:
        text += ";start=" + "/".join(real_text(p) for p in start)
    if parameters is not None and parameters != DEFAULT_PARAMETERS:
        text += f";parameters={parameters}"
    return text


class Runs:
    """Makes runs from the model's template rows (of the method layout, which holds every
    column): each run is its ge_path rows and its moments row, dicts of field texts keyed
    by the model's header, and whether the model writes it in the plain layout."""

    def __init__(self, files):
        self.files = files

    def run(self, subsidy, path, ended, moments=None, owner_capital="own-minus-business", damping=0.5,
            max_iterations=1000, run=1, damping_rule="fixed", equilibrium="damped", start=START, formed=None,
            parameters=DEFAULT_PARAMETERS):
        """`path` holds (prices in force, raw update, settled) per iteration, `formed`
        (step, prices_from) per iteration (by default the fixed damped step); `moments`
        the 28 moments in the model's order (the template's when None); `parameters` the
        hash of the run's parameter set."""
        templates = self.files.method
        label = {"run_id": run_id(subsidy, owner_capital, damping, max_iterations, damping_rule, equilibrium, start,
                                  parameters),
                 "run": run, "subsidy": subsidy, "owner_capital": owner_capital, "damping": damping,
                 "max_iterations": max_iterations, "damping_rule": damping_rule, "equilibrium": equilibrium,
                 **dict(zip(["start_wage", "start_interest_rate", "start_tax_rate"], start)),
                 "parameters": parameters}
        formed = formed or [(damping, "start" if n == 0 else "damped") for n in range(len(path))]
        ge_rows = []
        for number, ((prices, updates, settled), (step, prices_from)) in enumerate(zip(path, formed), start=1):
            row = dict(templates.ge_rows[0])
            row.update({name: real_text(value) for name, value in label.items()})
            row.update({name: real_text(float(v)) for name, v in zip(PRICES + UPDATES, prices + updates)})
            row.update(iteration=str(number), settled=str(int(settled)), step=real_text(step),
                       prices_from=prices_from)
            ge_rows.append(row)
        summary = dict(templates.moment_rows[0])
        summary.update({name: real_text(value) for name, value in label.items()})
        last_prices, last_updates, _ = path[-1]
        summary.update({name: real_text(float(v)) for name, v in zip(PRICES + UPDATES, last_prices + last_updates)})
        summary.update(iterations=str(len(path)), ended=ended)
        if moments is not None:
            summary.update({name: real_text(float(v)) for name, v in zip(MOMENT_NAMES, moments)})
        # A name the model no longer writes would leave the template's value in place.
        assert set(ge_rows[0]) == set(templates.ge_header), "ge_path.csv columns the tests do not know"
        assert set(summary) == set(templates.moments_header), "moments.csv columns the tests do not know"
        plain = (damping_rule, equilibrium, start) == ("fixed", "damped", START)
        return {"ge_path": ge_rows, "moments": summary, "plain": plain}

    def default_run(self, subsidy, run=1):
        """A run as the model makes it with no options: it ends on prices that are not numbers."""
        updates = DEFAULT_RUN_UPDATES[subsidy]
        prices = [START] + updates[:-1]
        path = [(tuple(map(float, p)), tuple(map(float, u)), False) for p, u in zip(prices, updates)]
        return self.run(subsidy, path, "not-a-number", DEFAULT_RUN_MOMENTS, owner_capital="business-minus-own",
                        damping=1.0, run=run)

    def settled_run(self, subsidy, run=1):
        """A damped loop that settles, with moments that move with the subsidy."""
        path = fixed_point_path((18210.0, 0.3277, 0.0081 * subsidy), 0.2, 0.5, 1000)
        return self.run(subsidy, path, "settled", settled_moments(subsidy), run=run)

    def capped_run(self, subsidy, run=1):
        """An undamped loop that swings for ever and stops at a cap of 5 iterations."""
        path = fixed_point_path((18210.0, 0.3277, 0.0081), -1.0, 1.0, 5)
        moments = settled_moments(subsidy)
        moments[8], moments[26] = math.inf, -math.inf
        return self.run(subsidy, path, "iteration-cap", moments, owner_capital="business-minus-own",
                        damping=1.0, max_iterations=5, run=run)

    def cycle_run(self, subsidy, run=1):
        """Damping 1/2 that reflects the prices about the fixed point, from a start of its own:
        the third iteration would repeat the first."""
        target, start = (18210.0, 0.3277, 0.0081), (18250.0, 0.3285, 0.0085)
        mirror = tuple(2 * t - p for p, t in zip(start, target))
        jump = tuple(p + 2 * (m - p) for p, m in zip(start, mirror))
        back = tuple(m + 2 * (p - m) for p, m in zip(start, mirror))
        path = [(start, jump, False), (mirror, back, False)]
        return self.run(subsidy, path, "cycle", settled_moments(subsidy), start=start, run=run)

    def accelerated_run(self, subsidy, run=1):
        """The accelerated update with the adaptive step from a neighbour's prices."""
        start = (18212.25, 0.32761, 0.00801)
        path = fixed_point_path((18210.0, 0.3277, 0.0081), 0.2, 0.5, 1000)
        path = [(start, path[0][1], False)] + path[1:4]
        formed = [(0.5, "start"), (0.5, "damped"), (0.5, "accelerated"), (0.25, "fallback")]
        return self.run(subsidy, path, "settled", settled_moments(subsidy), damping_rule="auto",
                        equilibrium="anderson", start=start, formed=formed, run=run)


def fixed_point_path(target, contraction, damping, max_iterations):
    """Prices of a loop whose update is target + contraction * (price - target)."""
    prices, path = START, []
    while len(path) < max_iterations:
        updates = tuple(t + contraction * (p - t) for p, t in zip(prices, target))
        settled = all(abs(u - p) <= tol for u, p, tol in zip(updates, prices, TOLERANCE))
        path.append((prices, updates, settled))
        if settled:
            break
        prices = tuple(p + damping * (u - p) for p, u in zip(prices, updates))
    return path


def settled_moments(subsidy):
    """Moments that move with the subsidy, each different, written with all 17 digits."""
    college = 1630 / 6000 + 0.1 * subsidy
    return ([0.73 - college, college, 0.27, 0.81234567890123456 - 0.1 * subsidy, 0.1 + 0.05 * subsidy,
             1 - 0.81234567890123456 - 0.1 + 0.05 * subsidy,
             30000.0 + 1 / 3, 41000.0 + subsidy * 1000, 52345.678901234567,
             28000.0 - subsidy, 39000.0 + 2 * subsidy, 61000.0]
            + [0.9 - 0.1 * subsidy, 0.07, 0.03 + 0.1 * subsidy, 0.4, 0.5, 0.1, 0.2, 0.1 + subsidy / 10, 0.7]
            + [37.5, 41.25, 12.5, 16.7212, 0.2345678 - 0.05 * subsidy, -10.5 + subsidy, 0.41 - 0.02 * subsidy])


def write_results(directory, runs, files):
    """Both results files of one process, in the model's header order: the plain layout
    when all runs are plain, as the model writes them."""
    os.makedirs(directory, exist_ok=True)
    layout = files if all(run["plain"] for run in runs) else files.method
    tables = (("ge_path", layout.ge_header, [row for run in runs for row in run["ge_path"]]),
              ("moments", layout.moments_header, [run["moments"] for run in runs]))
    for name, header, rows in tables:
        with open(os.path.join(directory, f"{name}.csv"), "w", encoding="utf-8") as file:
            file.write(",".join(header) + "\n")
            for row in rows:
                file.write(",".join(row[column] for column in header) + "\n")
    return str(directory)


# Each scenario: results directories, each with the runs of one process.
SCENARIOS = {
    "default_runs": lambda r: [[r.default_run(s, i) for i, s in enumerate(DEFAULT_RUN_UPDATES, start=1)]],
    "settled_example": lambda r: [[r.settled_run(0.7)]],
    # Two runs of other options at one subsidy: bars side by side and the numbers of both.
    "two_at_one_subsidy": lambda r: [[r.settled_run(0.7)], [r.capped_run(0.7)]],
    "two_subsidies": lambda r: [[r.settled_run(0.7, 1), r.settled_run(0.9, 2)]],
    # Four at one subsidy: their bars' numbers upright.
    "four_at_one_subsidy": lambda r: [[r.settled_run(0.7)], [r.capped_run(0.7)], [r.default_run(0.7)],
                                      [r.accelerated_run(0.7)]],
    "mixed": lambda r: [[r.settled_run(0.7, 1), r.settled_run(0.9, 2)],
                        [r.capped_run(0.7, 1), r.default_run(0.7999999999999999, 2)]],
    "sweep": lambda r: [[r.settled_run(k / 20) if k % 7 else r.capped_run(k / 20)] for k in range(21)],
    "methods": lambda r: [[r.settled_run(0.8, 1), r.cycle_run(0.75, 2), r.accelerated_run(0.8, 3),
                           r.accelerated_run(0.85, 4)]],
}


@pytest.fixture
def runs(model_files):
    return Runs(model_files)


@pytest.fixture
def results_dirs(tmp_path, runs, model_files):
    """Writes a scenario's directories; returns (directories, moments rows written)."""
    def write(scenario):
        directories, rows = [], []
        for index, made in enumerate(SCENARIOS[scenario](runs)):
            directories.append(write_results(tmp_path / f"results_{index}", made, model_files))
            rows += [run["moments"] for run in made]
        return directories, rows
    return write


def assert_readable(figure, name="the figure"):
    """The layout check of every figure: no text over another, nothing cut off."""
    problems = layout_problems(figure)
    assert not problems, f"{name}:\n" + "\n".join(problems)


def model_run(options, directory):
    """The built model's results of the options in directory (status 0 or 2)."""
    model = os.environ.get("HOUSEHOLD_MODEL")
    if not model:
        pytest.fail("HOUSEHOLD_MODEL must name the built household_model (CTest sets it)")
    result = subprocess.run([model, *options, "--threads", "4", "--results", str(directory),
                             "--report", str(directory / "report.txt")], capture_output=True, text=True, timeout=900)
    assert result.returncode in (0, 2), result.stderr
    return str(directory)


# The example that settles, with the people's files.
SETTLED = ["--subsidies", "0.7", "--owner-capital", "own-minus-business", "--damping", "0.5", "--panel", "--arrays"]


@pytest.fixture(scope="session")
def settled(tmp_path_factory):
    return model_run(SETTLED, tmp_path_factory.mktemp("settled"))
