"""moments.md: the moments of every run as a Markdown table, and the units of its columns."""
from plotting.labels import CURRENCY, cell_text, ended_text, label
from results_files import MOMENTS, MOMENTS_COLUMNS, RUN_LABEL, RUN_METHOD

# The options of a run and its method and start, then how its loop went and its moments.
RUN_COLUMNS = [column.name for column in RUN_LABEL + RUN_METHOD]
TABLE_COLUMNS = ([name for name in RUN_COLUMNS if name not in ("run_id", "run")]
                 + [name for name in MOMENTS_COLUMNS if name not in RUN_COLUMNS])
KINDS = {column.name: column.kind for column in MOMENTS}

WAGE_UNIT = f"{CURRENCY} per efficiency unit of labour and five-year period, after tax"
RATE_UNIT = "per five-year period (the annual rate is (1 + rate)^(1/5) - 1)"
# Each column with a unit, in the order of the table; the rest are shares or pure numbers.
UNIT_GROUPS = [
    (("wage", "updated_wage", "start_wage"), WAGE_UNIT),
    (("interest_rate", "updated_interest_rate", "start_interest_rate"), RATE_UNIT),
    (("tax_rate", "updated_tax_rate", "start_tax_rate"), "share of gross wage earnings"),
    (tuple(name for name in MOMENTS_COLUMNS if name.startswith("mean_income_")),
     f"{CURRENCY} per person and five-year period, ages 25 to 55"),
    (("mean_start_age_non_incorp", "mean_start_age_incorp"), "years of age"),
    (("mean_business_years_non_incorp", "mean_business_years_incorp"), "years"),
    (("welfare",), "utils (the mean expected lifetime value at the initial state, minus the welfare shift)"),
]


def alignment(name):
    """Numbers right-aligned, so their digits line up; words and codes left-aligned."""
    return "---:" if KINDS[name] in ("real", "count") else ":---"


def table_cell(run, name):
    if name == "ended":
        return ended_text(run["ended"], run["nan_iteration"])
    return cell_text(name, run[name])


def moments_table(runs):
    """The moments in Markdown, one row per run in subsidy order, then the units."""
    lines = [
        "# Moments by run",
        "",
        "One row per run. A run whose equilibrium loop did not settle is not an equilibrium:",
        "its moments are printed as computed. Each number is the shortest decimal that reads",
        "back to the same double as in moments.csv. Iterations are numbered as in ge_path.csv.",
        "",
        "| " + " | ".join(label(name) for name in TABLE_COLUMNS) + " |",
        "|" + "|".join(alignment(name) for name in TABLE_COLUMNS) + "|",
    ]
    for _, run in runs.iterrows():
        lines.append("| " + " | ".join(table_cell(run, name) for name in TABLE_COLUMNS) + " |")
    lines += ["", "Units (shares and the other columns are pure numbers):", ""]
    lines += [f"- {', '.join(label(name) for name in names)}: {unit}" for names, unit in UNIT_GROUPS]
    return "\n".join(lines) + "\n"
