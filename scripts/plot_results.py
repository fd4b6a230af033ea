#!/usr/bin/python3
"""Figures and a Markdown table of the model's results directories.

    /usr/bin/python3 scripts/plot_results.py DIR [DIR ...] --out FIGDIR

reads DIR/ge_path.csv and DIR/moments.csv of every DIR as one table and writes in
FIGDIR the files of OUTPUTS; where the directories hold the people's files (written with
--panel and --arrays), also those of PEOPLE_OUTPUTS that they allow. Exit status 0 when
all are written, 1 on input it cannot draw or a write failure (one message on standard
error, nothing written), 2 on a bad command line; a stop signal removes the temporary
files and ends the tool by that signal.
"""
import argparse
import sys

import matplotlib

matplotlib.use("Agg")
from plotting.drawing import png_writer  # noqa: E402
from plotting.outputs import run_tool  # noqa: E402
from plotting.path_figure import draw_equilibrium_path  # noqa: E402
from plotting.people_figures import (draw_career_shares, draw_life_cycle_profiles,  # noqa: E402
                                     draw_saving_policy, draw_wealth_lorenz)
from plotting.runs import prepare_runs  # noqa: E402
from plotting.subsidy_figures import (draw_career_transitions, draw_moments_by_subsidy,  # noqa: E402
                                      draw_prices_by_subsidy, drawn_columns)
from plotting.table import moments_table  # noqa: E402
from people_files import read_people  # noqa: E402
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
# From profiles.csv, panel.csv.gz and arrays.h5, where the directories hold them.
PEOPLE_OUTPUTS = ["life_cycle_profiles.png", "career_shares_by_age.png", "wealth_lorenz.png", "saving_policy.png"]
# The cell of the saving policy: education and the employee, unincorporated and incorporated ability indices.
DEFAULT_POLICY_CELL = (0, 3, 3, 3)


def people_figures(people, runs, cell=DEFAULT_POLICY_CELL):
    """The people's figures the files allow, each with the runs that have the file."""
    profiles, panels, arrays = people
    drawn = {}
    if profiles is not None:
        with_profiles = runs[runs["run_id"].isin(set(profiles["run_id"]))]
        drawn["life_cycle_profiles.png"] = lambda: draw_life_cycle_profiles(profiles, with_profiles)
        drawn["career_shares_by_age.png"] = lambda: draw_career_shares(profiles, with_profiles)
    if panels is not None:
        with_panel = runs[runs["run_id"].isin(panels.run_ids())]
        drawn["wealth_lorenz.png"] = lambda: draw_wealth_lorenz(panels, with_panel)
    if arrays is not None:
        with_arrays = runs[runs["run_id"].isin(set(arrays))]
        drawn["saving_policy.png"] = lambda: draw_saving_policy(arrays, with_arrays, cell)
    return drawn


def read_runs(directories):
    """The iterations and the runs to draw, or ResultsError for input that cannot be drawn."""
    ge, moments = read_results(directories)
    return ge, prepare_runs(ge, moments, drawn_columns())


def writers(directories, cell):
    ge, runs = read_runs(directories)
    people = read_people(directories, set(runs["run_id"]))
    outputs = {name: png_writer(draw) for name, draw in figures(ge, runs).items()}
    outputs["moments.md"] = lambda file: file.write(moments_table(runs).encode("utf-8"))
    outputs.update({name: png_writer(draw) for name, draw in people_figures(people, runs, cell).items()})
    return outputs


def policy_cell(text):
    """EDU,EM,UB,IB: the education (0 to 2) and the three ability indices (0 to 6)."""
    try:
        cell = tuple(int(item) for item in text.split(","))
    except ValueError:
        cell = ()
    if len(cell) != 4 or not 0 <= cell[0] <= 2 or not all(0 <= index <= 6 for index in cell[1:]):
        raise argparse.ArgumentTypeError(f"{text!r} is not EDU,EM,UB,IB (education 0 to 2, ability indices 0 to 6)")
    return cell


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="Draws the equilibrium path, the prices, the moments and the career "
        "transitions of the model's results directories (written with --results DIR) and writes the "
        "moments as Markdown; with the people's files (--panel, --arrays) also their life-cycle "
        "profiles, careers by age, the Lorenz curve of wealth and the saving policy.")
    parser.add_argument("directories", nargs="+", metavar="DIR",
                        help="results directory holding ge_path.csv and moments.csv")
    parser.add_argument("--out", required=True, metavar="FIGDIR",
                        help=f"folder for {', '.join(OUTPUTS)} and, from the people's files, "
                        f"{', '.join(PEOPLE_OUTPUTS)} (created if missing)")
    parser.add_argument("--policy-cell", type=policy_cell, default=DEFAULT_POLICY_CELL, metavar="EDU,EM,UB,IB",
                        help="the cell of saving_policy.png: education and the employee, unincorporated and "
                        "incorporated ability indices (default 0,3,3,3)")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = parse_arguments(argv)
    return run_tool(PROGRAM, arguments.out, OUTPUTS + PEOPLE_OUTPUTS,
                    lambda: writers(arguments.directories, arguments.policy_cell))


if __name__ == "__main__":
    sys.exit(main())
