#!/usr/bin/python3
"""Figures and a Markdown table of the model's results directories.

    /usr/bin/python3 scripts/plot_results.py DIR [DIR ...] --out FIGDIR

reads DIR/ge_path.csv and DIR/moments.csv of every DIR as one table and writes in
FIGDIR the files of OUTPUTS. Exit status 0 when all are written, 1 on input it cannot
draw or a write failure (one message on standard error, nothing written), 2 on a bad
command line; a stop signal removes the temporary files and ends the tool by that signal.
"""
import argparse
import sys

import matplotlib

matplotlib.use("Agg")
from plotting.drawing import png_writer  # noqa: E402
from plotting.outputs import run_tool  # noqa: E402
from plotting.path_figure import draw_equilibrium_path  # noqa: E402
from plotting.runs import prepare_runs  # noqa: E402
from plotting.subsidy_figures import (draw_career_transitions, draw_moments_by_subsidy,  # noqa: E402
                                      draw_prices_by_subsidy, drawn_columns)
from plotting.table import moments_table  # noqa: E402
from results_files import read_results  # noqa: E402

PROGRAM = "plot_results"


def figures(ge, runs):
    """Each figure's file name and the function that draws it."""
    return {
        "equilibrium_path.png": lambda: draw_equilibrium_path(ge, runs),
        "prices_by_subsidy.png": lambda: draw_prices_by_subsidy(runs),
        "moments_by_subsidy.png": lambda: draw_moments_by_subsidy(runs),
        "career_transitions.png": lambda: draw_career_transitions(runs),
    }


OUTPUTS = ["equilibrium_path.png", "prices_by_subsidy.png", "moments_by_subsidy.png",
           "career_transitions.png", "moments.md"]


def read_runs(directories):
    """The iterations and the runs to draw, or ResultsError for input that cannot be drawn."""
    ge, moments = read_results(directories)
    return ge, prepare_runs(ge, moments, drawn_columns())


def writers(ge, runs):
    outputs = {name: png_writer(draw) for name, draw in figures(ge, runs).items()}
    outputs["moments.md"] = lambda file: file.write(moments_table(runs).encode("utf-8"))
    return outputs


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="Draws the equilibrium path, the prices, the moments and the career "
        "transitions of the model's results directories (written with --results DIR) and writes the "
        "moments as Markdown.")
    parser.add_argument("directories", nargs="+", metavar="DIR",
                        help="results directory holding ge_path.csv and moments.csv")
    parser.add_argument("--out", required=True, metavar="FIGDIR",
                        help=f"folder for {', '.join(OUTPUTS)} (created if missing)")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = parse_arguments(argv)
    return run_tool(PROGRAM, arguments.out, OUTPUTS, lambda: writers(*read_runs(arguments.directories)))


if __name__ == "__main__":
    sys.exit(main())
