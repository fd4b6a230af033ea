"""moments.md: the moments of every run as a Markdown table."""
from plotting.labels import cell_text, ended_text, label
from results_files import MOMENTS_COLUMNS, RUN_LABEL, RUN_METHOD

# The options of a run and its method and start, then how its loop went and its moments.
RUN_COLUMNS = [column.name for column in RUN_LABEL + RUN_METHOD]
TABLE_COLUMNS = ([name for name in RUN_COLUMNS if name not in ("run_id", "run")]
                 + [name for name in MOMENTS_COLUMNS if name not in RUN_COLUMNS])
TEXT_TABLE_COLUMNS = ("owner_capital", "damping_rule", "equilibrium", "ended", "parameters")  # left-aligned


def table_cell(run, name):
    if name == "ended":
        return ended_text(run["ended"], run["nan_iteration"])
    return cell_text(name, run[name])


def moments_table(runs):
    """The moments in Markdown, one row per run in subsidy order."""
    lines = [
        "# Moments by run",
        "",
        "One row per run. A run whose equilibrium loop did not settle is not an equilibrium:",
        "its moments are printed as computed. Each number is the shortest decimal that reads",
        "back to the same double as in moments.csv. Iterations are numbered as in ge_path.csv.",
        "",
        "| " + " | ".join(label(name) for name in TABLE_COLUMNS) + " |",
        "|" + "|".join(":---" if name in TEXT_TABLE_COLUMNS else "---:" for name in TABLE_COLUMNS) + "|",
    ]
    for _, run in runs.iterrows():
        lines.append("| " + " | ".join(table_cell(run, name) for name in TABLE_COLUMNS) + " |")
    return "\n".join(lines) + "\n"
