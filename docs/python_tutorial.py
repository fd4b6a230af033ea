# %% [markdown]
# # The household model from Python
#
# This tutorial runs the model in this Python process with the module `household`:
# the example that settles, a loop over a parameter, a figure, one parameter fitted to
# a published figure with SciPy's Nelder–Mead, the value and policy arrays, and a
# policy experiment. It is also the notebook
# `docs/python_tutorial.ipynb` (made from this file by `scripts/tutorial_notebook.py`).
# Build the module and point Debian's Python at it (see `docs/python.md`):
#
#     scripts/build_python.sh
#     export PYTHONPATH=$PWD/build/python
#
# Every run below is the model's program's own run: the same numbers as
# `household_model` writes into `moments.csv`, bit for bit, whatever the number of threads.

# %%
import household
import matplotlib
import matplotlib.pyplot as plt
import pandas as pd
import scipy.optimize

if "inline" not in matplotlib.get_backend():
    matplotlib.use("Agg")  # run as a plain script: the figures go to files only

# %% [markdown]
# ## The example that settles
#
# Owners' capital counted as net lending and the price update damped by one half, at
# a publicly paid share of 0.7 of the college cost: the same run as
# `household_model --subsidies 0.7 --owner-capital own-minus-business --damping 0.5`.

# %%
parameters = household.defaults()
settled = household.solve(parameters, subsidy=0.7, owner_capital="own-minus-business", damping=0.5)
print(settled)
settled.moments[["share_no_college", "share_college", "share_elite", "share_incorp", "income_gini"]]

# %% [markdown]
# The equilibrium path is the table `ge_path.csv` would hold: the prices in force in
# each iteration and their raw update from the simulated aggregates.

# %%
settled.path[["iteration", "wage", "updated_wage", "interest_rate", "updated_interest_rate", "settled"]]

# %% [markdown]
# ## A loop over one parameter
#
# The productivity of an incorporated business, stepped around its calibrated value
# 4.1; each run starts from the prices at which the run before it settled, so it
# needs only a few iterations. The accelerated update with the adaptive step settles
# wherever a fixed step might circle.

# %%
options = dict(subsidy=0.7, owner_capital="own-minus-business", equilibrium="anderson", damping="auto")
rows = []
previous = settled
for productivity in [3.8, 3.95, 4.1, 4.25, 4.4]:
    parameters["business.productivity_incorp"] = productivity
    result = household.solve(parameters, start_prices=previous, **options)
    previous = result if result.settled else previous
    rows.append({"productivity_incorp": productivity, "iterations": result.iterations, "ended": result.ended,
                 "interest_rate": result.prices.interest_rate, **result.moments})
loop = pd.DataFrame(rows)
loop[["productivity_incorp", "iterations", "ended", "interest_rate", "share_incorp", "mean_income_incorp"]]

# %% [markdown]
# ## A figure

# %%
figure, (shares, rates) = plt.subplots(1, 2, figsize=(9, 3.5))
shares.plot(loop["productivity_incorp"], 100 * loop["share_incorp"], marker="o", label="incorporated")
shares.plot(loop["productivity_incorp"], 100 * loop["share_non_incorp"], marker="s", label="unincorporated")
shares.set_xlabel("productivity of an incorporated business")
shares.set_ylabel("% of working periods")
shares.legend()
rates.plot(loop["productivity_incorp"], loop["interest_rate"], marker="o")
rates.set_xlabel("productivity of an incorporated business")
rates.set_ylabel("equilibrium interest rate (per period)")
figure.tight_layout()
figure.savefig("python_tutorial_loop.png", dpi=100)

# %% [markdown]
# ## One parameter fitted with SciPy's Nelder–Mead
#
# The share of working periods in an incorporated business is 3.7 % in the US data
# (`docs/estimation_example/`, from the BLS). `household.simulate_moments` is the
# moment function an estimation library takes: parameters in, the 28 moments out.
# The moments of 6000 simulated people are a step function of the parameter, so the
# search stops at a tolerance in the parameter (`xatol`) and after a set number of runs;
# each run starts where the one before it settled (`start_prices="previous"`).

# %%
target = 0.037


def distance(x):
    moments = household.simulate_moments({"business.productivity_incorp": x[0]}, start_prices="previous",
                                         **options)
    return (moments["share_incorp"] - target) ** 2


fit = scipy.optimize.minimize(distance, x0=[4.1], method="Nelder-Mead",
                              options={"xatol": 0.02, "fatol": 1e-10, "maxfev": 10})
print(f"productivity_incorp {fit.x[0]:.4f} after {fit.nfev} runs: share_incorp off its target by "
      f"{fit.fun ** 0.5:.5f}")

# %% [markdown]
# The value and policy arrays of a run are NumPy views of the run's own memory (no
# copy, read-only), each with its dimension names: here the value of each option in
# the first working period (age 20) with a college education and each ability at the
# middle of its grid, at every tenth point of the capital grid.

# %%
print(settled.dims["working_value"])
values = settled.arrays["working_value"][0, 1, 3, 3, 3]  # period, education, the three abilities
pd.DataFrame(values[::10], columns=household.OPTION_SLOTS,
             index=pd.Index([-60000 + 10000 * k for k in range(0, 67, 10)], name="capital"))

# %% [markdown]
# ## A policy experiment
#
# What a free college does, and to whom: `household.experiment` runs an experiment file
# (`docs/experiments.md`) in this process, as `household_experiment` runs it, and returns
# its tables. The baseline and the reform are solved with the same draws, the reform in
# its own equilibrium and at the baseline's prices, and welfare comes as consumption
# equivalents by group, the allocations held and re-optimised. Here the baseline is the
# example that settles, started at its equilibrium so that it settles at once; the
# reform's loop starts there too, with the accelerated update, and the re-optimised
# equivalents are bracketed within 0.1 % of consumption (`cev_tolerance`), so that the
# experiment takes a few runs' time. Without `out` nothing is written; with it the
# program's files and log are, and `resume=True` continues an interrupted experiment.

# %%
wage, interest_rate, tax_rate = settled.prices
with open("free_college.toml", "w", encoding="utf-8") as file:
    file.write(f"""[experiment]
cev_tolerance = 1e-3
[baseline]
subsidy = 0.7
owner_capital = "own-minus-business"
equilibrium = "anderson"
damping = "auto"
start_prices = [{wage!r}, {interest_rate!r}, {tax_rate!r}]
[[reform]]
name = "free college"
subsidy = 1.0
""")
free_college = household.experiment("free_college.toml")
print(free_college)
free_college.summary.set_index(["reform", "equilibrium"]).T

# %% [markdown]
# The consumption equivalents of the first generation by the schooling it chose in the
# baseline, in percent of consumption, and the reform's moments beside the baseline's.

# %%
welfare = free_college.welfare
by_education = welfare[(welfare["generation"] == 1) & (welfare["group_kind"] == "education")]
print(by_education[["equilibrium", "group", "people", "cev_held_percent", "cev_reoptimised_percent"]])
comparison = free_college.comparison
comparison[comparison["quantity"].isin(["share_no_college", "share_college", "share_elite", "tax_rate"])][
    ["equilibrium", "quantity", "baseline", "reform_value", "percent_difference"]]
