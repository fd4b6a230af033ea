"""Readable names of the results columns, their units, and the texts of runs."""
import math
import textwrap

from results_files import COUNT_COLUMNS

LABELS = {
    "subsidy": "Subsidy",
    "owner_capital": "Owner capital",
    "damping": "Damping",
    "max_iterations": "Iteration cap",
    "damping_rule": "Damping rule",
    "equilibrium": "Equilibrium method",
    "start_wage": "Start wage",
    "start_interest_rate": "Start interest rate",
    "start_tax_rate": "Start tax rate",
    "parameters": "Parameters",
    "iterations": "Iterations",
    "ended": "Ended",
    "wage": "Wage",
    "interest_rate": "Interest rate",
    "tax_rate": "Tax rate",
    "updated_wage": "Updated wage",
    "updated_interest_rate": "Updated interest rate",
    "updated_tax_rate": "Updated tax rate",
    "share_no_college": "Share no college",
    "share_college": "Share college",
    "share_elite": "Share elite college",
    "share_worker": "Share worker",
    "share_non_incorp": "Share unincorporated business",
    "share_incorp": "Share incorporated business",
    "mean_income_no_college": "Mean income no college",
    "mean_income_college": "Mean income college",
    "mean_income_elite": "Mean income elite college",
    "mean_income_worker": "Mean income worker",
    "mean_income_non_incorp": "Mean income unincorporated business",
    "mean_income_incorp": "Mean income incorporated business",
    "transition_worker_to_worker": "Worker → worker",
    "transition_worker_to_non_incorp": "Worker → unincorporated",
    "transition_worker_to_incorp": "Worker → incorporated",
    "transition_non_incorp_to_worker": "Unincorporated → worker",
    "transition_non_incorp_to_non_incorp": "Unincorporated → unincorporated",
    "transition_non_incorp_to_incorp": "Unincorporated → incorporated",
    "transition_incorp_to_worker": "Incorporated → worker",
    "transition_incorp_to_non_incorp": "Incorporated → unincorporated",
    "transition_incorp_to_incorp": "Incorporated → incorporated",
    "mean_start_age_non_incorp": "Mean age starting unincorporated business",
    "mean_start_age_incorp": "Mean age starting incorporated business",
    "mean_business_years_non_incorp": "Mean years of unincorporated business",
    "mean_business_years_incorp": "Mean years of incorporated business",
    "intergenerational_income_slope": "Intergenerational income slope",
    "welfare": "Welfare",
    "income_gini": "Income Gini",
}

# The model's unit of account (docs/panel.md): every amount, capital, income, consumption
# and the wage, is in it.
CURRENCY = "currency units"
# What the drawn quantities measure, for the axes (docs/output_files.md).
SUBSIDY_AXIS = "Subsidy (publicly paid share of the college cost)"
UNITS = {
    "wage": f"after-tax wage, {CURRENCY} per efficiency\nunit of labour and five-year period",
    "interest_rate": "interest rate per five-year period\n(marginal product of capital)",
    "tax_rate": "tax rate on gross wage earnings",
    "iterations": "equilibrium iterations made",
    "education_share": "share of the first generation\n(6000 people by default)",
    "career_share": "share of working periods,\nages 25 to 55",
    "mean_income": f"{CURRENCY} per person and\nfive-year period, ages 25 to 55",
    "transition": "share of the periods in the first\ncareer followed by the second",
    "intergenerational_income_slope": "OLS slope of the parent's log mean\nincome on the child's, ages 30 to 45",
    "welfare": "utils: mean expected lifetime value at\nthe initial state, minus the welfare shift",
    "income_gini": "Gini coefficient of incomes\nover all person-periods",
}
# The interest rate is per five-year period; where it is also read as a yearly rate.
ANNUAL_RATE_AXIS = "the same as an annual rate,\n(1 + rate)^(1/5) - 1"


def annual_rate(rate):
    """The yearly rate that compounds to `rate` over the five years of a period."""
    return (1.0 + rate) ** 0.2 - 1.0 if rate > -1.0 else math.nan


def five_year_rate(rate):
    """The inverse of annual_rate."""
    return (1.0 + rate) ** 5 - 1.0 if rate > -1.0 else math.nan


def rate_text(rate):
    """A five-year interest rate with its annual equivalent."""
    text = f"{rate:.6g} per five-year period"
    annual = annual_rate(rate)
    return text + (f" ({100 * annual:.3g} % a year)" if math.isfinite(annual) else "")


END_REASONS = {"not-a-number": "prices not a number", "iteration-cap": "iteration cap",
               "cycle": "cycle of the prices in force"}


def end_reason(ended):
    """Why a run is not an equilibrium; a way of ending this tool does not know reads as it is."""
    return END_REASONS.get(ended, ended.replace("-", " "))


def label(name):
    """A column's readable name; a column without one keeps its own name."""
    return LABELS.get(name, name)


def number_text(value):
    """The shortest decimal that reads back to the same double (nan, inf, -inf as such)."""
    return repr(float(value))


def ended_text(ended, nan_iteration=0):
    """How a run's loop ended, with the iteration whose update stopped being a number."""
    if ended == "settled":
        return "settled"
    text = f"not an equilibrium ({end_reason(ended)})"
    if nan_iteration:
        text += f", update not a number at iteration {nan_iteration}"
    return text


def cell_text(name, value):
    if name in COUNT_COLUMNS:
        return str(int(value))
    return value if isinstance(value, str) else number_text(value)


def end_text(run):
    """The legend's account of a run's end, in the numbering of ge_path.csv."""
    if run["ended"] == "settled":
        return f"settled at iteration {run['iterations']}"
    if run["ended"] == "not-a-number" and run["nan_iteration"]:
        return f"NOT AN EQUILIBRIUM, its update stopped being a number at iteration {run['nan_iteration']}"
    if run["ended"] == "not-a-number":
        # Updates of infinities: their differences are not numbers, the updates are.
        return f"NOT AN EQUILIBRIUM, a price difference stopped being a number at iteration {run['iterations']}"
    if run["ended"] == "iteration-cap":
        text = f"NOT AN EQUILIBRIUM, stopped at the cap of {run['iterations']} iterations"
    else:
        text = f"NOT AN EQUILIBRIUM ({end_reason(run['ended'])}) after {run['iterations']} iterations"
    if run["nan_iteration"]:
        text += f" (update not a number at iteration {run['nan_iteration']})"
    return text


def options_text(run, columns):
    return ", ".join(f"{label(name).lower()} {cell_text(name, run[name])}" for name in columns)


def wrapped(text, width):
    return "\n".join(textwrap.wrap(text, width, subsequent_indent="  ", break_on_hyphens=False))


def list_text(values, most=8):
    """Values as a comma-separated list, cut after `most` with the number left out."""
    values = list(values)
    shown = ", ".join(values[:most])
    return shown if len(values) <= most else f"{shown} and {len(values) - most} more"
