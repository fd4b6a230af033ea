"""Small results directories in the layout the model writes with --results DIR."""
import math
import os
import sys

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPO, "scripts", "plot_results.py")
sys.path.insert(0, os.path.join(REPO, "scripts"))

from results_files import (EARLIER_GE_PATH_COLUMNS, EARLIER_MOMENTS_COLUMNS, GE_PATH_COLUMNS,  # noqa: E402
                           MOMENT_COLUMNS, MOMENTS_COLUMNS, PRICE_COLUMNS, UPDATE_COLUMNS)

AGGREGATE_COLUMNS = ["agg_capital", "agg_labour", "agg_gross_earnings", "agg_subsidy"]

NAN = math.nan
START = (21000.0, 0.21699999272823334, 0.0)
TOLERANCE = (21.0, 0.00021699999272823333, 0.0001)

# Raw updates of the four runs with the model's default options, as their
# report prints them: after 6 or 7 iterations the wage and interest rate stop
# being numbers, one iteration later the tax rate too.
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
DEFAULT_RUN_MOMENTS = [0.401833, 0.271667, 0.3265, 0, 0.534357, 0.465643] + [NAN] * 9 + [
    0, 0.536874, 0.463126, 0, 0.531762, 0.468238, 27.4067, 28.8077, 9.89888, 16.7212,
    NAN, -10009.1, NAN]


def real_text(value):
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    return "%.17g" % value


def field_text(value):
    return str(value) if isinstance(value, (int, str)) else real_text(value)


def run_id(subsidy, owner_capital, damping, max_iterations, damping_rule="fixed", equilibrium="damped",
           start=START):
    text = (f"subsidy={subsidy:.17g};owner_capital={owner_capital};"
            f"damping={'auto' if damping_rule == 'auto' else f'{damping:.17g}'};max_iterations={max_iterations}")
    if equilibrium != "damped":
        text += f";equilibrium={equilibrium}"
    if start != START:
        text += ";start=" + "/".join(real_text(p) for p in start)
    return text


def make_run(subsidy, path, ended, moments, owner_capital="business-minus-own", damping=1.0,
             max_iterations=1000, run=1, damping_rule="fixed", equilibrium="damped", start=START,
             formed=None):
    """One run: `path` holds (prices in force, raw update, settled) per iteration, `formed`
    (step, prices_from) per iteration, by default the fixed damped step."""
    options = {"run_id": run_id(subsidy, owner_capital, damping, max_iterations, damping_rule, equilibrium, start),
               "run": run, "subsidy": subsidy, "owner_capital": owner_capital, "damping": damping,
               "max_iterations": max_iterations, "damping_rule": damping_rule, "equilibrium": equilibrium,
               **dict(zip(["start_wage", "start_interest_rate", "start_tax_rate"], start))}
    formed = formed or [(damping, "start" if n == 0 else "damped") for n in range(len(path))]
    iterations = []
    for number, ((prices, updates, settled), (step, prices_from)) in enumerate(zip(path, formed), start=1):
        aggregates = (3.1e8 + 1000.0 * number, 61234.5, 1.05e9, 6.1e6 * subsidy)
        iterations.append(dict(options, iteration=number,
                               **dict(zip(PRICE_COLUMNS + UPDATE_COLUMNS, prices + updates)),
                               **dict(zip(AGGREGATE_COLUMNS, aggregates)),
                               settled=int(settled), step=step, prices_from=prices_from))
    last_prices, last_updates, _ = path[-1]
    summary = dict(options, iterations=len(path), ended=ended,
                   **dict(zip(PRICE_COLUMNS + UPDATE_COLUMNS, last_prices + last_updates)),
                   **dict(zip(MOMENT_COLUMNS, map(float, moments))))
    return {"ge_path": iterations, "moments": summary}


def default_run(subsidy, run):
    """A run as the model makes it with no options: it ends on prices that are not numbers."""
    updates = DEFAULT_RUN_UPDATES[subsidy]
    prices = [START] + updates[:-1]
    path = [(tuple(map(float, p)), tuple(map(float, u)), False) for p, u in zip(prices, updates)]
    return make_run(subsidy, path, "not-a-number", DEFAULT_RUN_MOMENTS, run=run)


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
    """Moments that move with the subsidy, written with all 17 digits."""
    college = 1630 / 6000 + 0.1 * subsidy
    return ([0.73 - college, college, 0.27, 0.81234567890123456, 0.1, 1 - 0.81234567890123456 - 0.1,
             30000.0 + 1 / 3, 41000.0 + subsidy * 1000, 52345.678901234567,
             28000.0, 39000.0, 61000.0]
            + [0.9, 0.07, 0.03, 0.4, 0.5, 0.1, 0.2, 0.1, 0.7]
            + [37.5, 41.25, 12.5, 16.7212, 0.2345678 - 0.05 * subsidy, -10.5 + subsidy, 0.41 - 0.02 * subsidy])


def settled_run(subsidy, run=1):
    """The measured example that settles: own-minus-business capital, damping 0.5."""
    path = fixed_point_path((18210.0, 0.3277, 0.0081), 0.2, 0.5, 1000)
    return make_run(subsidy, path, "settled", settled_moments(subsidy),
                    owner_capital="own-minus-business", damping=0.5, run=run)


def capped_run(subsidy, run=1):
    """An undamped loop that swings for ever and stops at a cap of 5 iterations."""
    path = fixed_point_path((18210.0, 0.3277, 0.0081), -1.0, 1.0, 5)
    moments = settled_moments(subsidy)
    moments[8], moments[26] = math.inf, -math.inf
    return make_run(subsidy, path, "iteration-cap", moments, damping=1.0, max_iterations=5, run=run)


def cycle_run(subsidy, run=1):
    """Damping 1/2 that reflects the prices about the fixed point: the third iteration would repeat the first."""
    target, start = (18210.0, 0.3277, 0.0081), (18250.0, 0.3285, 0.0085)
    mirror = tuple(2 * t - p for p, t in zip(start, target))
    jump = tuple(p + 2 * (m - p) for p, m in zip(start, mirror))
    back = tuple(m + 2 * (p - m) for p, m in zip(start, mirror))
    path = [(start, jump, False), (mirror, back, False)]
    return make_run(subsidy, path, "cycle", settled_moments(subsidy), owner_capital="own-minus-business",
                    damping=0.5, start=start, run=run)


def accelerated_run(subsidy, run=1):
    """The accelerated update with the adaptive step from a neighbour's prices."""
    start = (18212.25, 0.32761, 0.00801)
    path = fixed_point_path((18210.0, 0.3277, 0.0081), 0.2, 0.5, 1000)
    path = [(start, path[0][1], False)] + path[1:4]
    formed = [(0.5, "start"), (0.5, "damped"), (0.5, "accelerated"), (0.25, "fallback")]
    return make_run(subsidy, path, "settled", settled_moments(subsidy), owner_capital="own-minus-business",
                    damping=0.5, damping_rule="auto", equilibrium="anderson", start=start, formed=formed,
                    run=run)


def write_results(directory, runs, earlier_layout=False):
    """Both results files of one process, as the model writes them (or as it wrote
    them before the method columns, with earlier_layout)."""
    os.makedirs(directory, exist_ok=True)
    layouts = ((EARLIER_GE_PATH_COLUMNS, EARLIER_MOMENTS_COLUMNS) if earlier_layout
               else (GE_PATH_COLUMNS, MOMENTS_COLUMNS))
    for name, columns in zip(("ge_path", "moments"), layouts):
        rows = [row for run in runs for row in (run[name] if name == "ge_path" else [run[name]])]
        with open(os.path.join(directory, f"{name}.csv"), "w", encoding="utf-8") as file:
            file.write(",".join(columns) + "\n")
            for row in rows:
                file.write(",".join(field_text(row[column]) for column in columns) + "\n")
    return str(directory)


# Each scenario: results directories, each with the runs of one process.
SCENARIOS = {
    "default_runs": lambda: [[default_run(s, i) for i, s in enumerate(DEFAULT_RUN_UPDATES, start=1)]],
    "settled_example": lambda: [[settled_run(0.7)]],
    "job_array": lambda: [[settled_run(0.7)], [settled_run(0.7999999999999999)],
                          [settled_run(0.8999999999999999)]],
    "mixed": lambda: [[settled_run(0.7, 1), settled_run(0.9, 2)],
                      [capped_run(0.7, 1), default_run(0.7999999999999999, 2)]],
    "methods": lambda: [[settled_run(0.8, 1), cycle_run(0.75, 2), accelerated_run(0.8, 3), accelerated_run(0.85, 4)]],
}


@pytest.fixture
def results_dirs(tmp_path):
    """Writes a scenario's directories; returns (directories, moments rows written)."""
    def write(scenario):
        directories, rows = [], []
        for index, runs in enumerate(SCENARIOS[scenario]()):
            directories.append(write_results(tmp_path / f"results_{index}", runs))
            rows += [run["moments"] for run in runs]
        return directories, rows
    return write
