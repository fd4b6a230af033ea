#!/usr/bin/python3
"""The moments of the model's results directories as one labelled table, for reading.

    /usr/bin/python3 scripts/moments_table.py DIR [DIR ...]

prints on standard output a Markdown table with one row per quantity (how the run ended,
the three prices, the 28 moments), each with its unit, and one column per run, named by
what differs between the runs. Numbers are rounded to four significant digits (amounts of
a thousand or more to whole units), for reading; moments.csv and the plotting tool's
moments.md hold every digit. Exit status 0; 1 with one line on standard error for input
the plotting tool cannot read either; 2 on a bad command line.
"""
import argparse
import math
import sys

from plotting.labels import UNITS, annual_rate, label
from plotting.runs import prepare_runs
from plotting.table import UNIT_GROUPS
from results_files import MOMENT_COLUMNS, ResultsError, read_results

PROGRAM = "moments_table"

EDUCATION_SHARES = ("share_no_college", "share_college", "share_elite")


def unit_of(name):
    """A row's unit: the moments table's own where it has one, else the words of the figures' axes."""
    for names, unit in UNIT_GROUPS:
        if name in names:
            return unit
    if name.startswith("share_"):
        kind = "education_share" if name in EDUCATION_SHARES else "career_share"
    elif name.startswith("transition_"):
        kind = "transition"
    else:
        kind = name
    return UNITS[kind].replace("\n", " ") if kind in UNITS else ""


ROWS = ["ended", "wage", "interest_rate", "tax_rate"] + MOMENT_COLUMNS


def rounded(value):
    """Four significant digits; a thousand or more as whole units with a space every three digits."""
    if not math.isfinite(value):
        return "not a number" if math.isnan(value) else f"{value}"
    if abs(value) >= 1000:
        return f"{value:,.0f}".replace(",", " ")
    return f"{value:.4g}"


def cell(run, name):
    if name == "ended":
        return f"settled at iteration {run['iterations']}" if run["ended"] == "settled" else \
            f"NOT AN EQUILIBRIUM ({run['ended']}) after {run['iterations']} iterations"
    text = rounded(run[name])
    if name == "interest_rate" and math.isfinite(annual_rate(run[name])):
        text += f" ({100 * annual_rate(run[name]):.3g} % a year)"
    return text


def table(runs):
    """The Markdown lines: what the runs share, then one row per quantity."""
    names = list(runs["run_name"])
    shared = runs["shared_text"].iloc[0]
    lines = [f"Moments of {len(runs)} run{'s' if len(runs) > 1 else ''}" + (f" ({shared})" if shared else "") + ":",
             "",
             "| quantity | unit | " + " | ".join(names) + " |",
             "|:---|:---|" + "---:|" * len(names)]
    for name in ROWS:
        row_label = "Equilibrium loop" if name == "ended" else label(name)
        values = [cell(run, name) for _, run in runs.iterrows()]
        lines.append(f"| {row_label} | {unit_of(name)} | " + " | ".join(values) + " |")
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(prog=PROGRAM, description="Prints the moments of the model's results "
                                     "directories (written with --results DIR) as one labelled Markdown table, "
                                     "one column per run.")
    parser.add_argument("directories", nargs="+", metavar="DIR",
                        help="results directory holding ge_path.csv and moments.csv")
    arguments = parser.parse_args(argv)
    try:
        ge, moments = read_results(arguments.directories)
        runs = prepare_runs(ge, moments, [])
    except ResultsError as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 1
    sys.stdout.write(table(runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
