#!/usr/bin/python3
"""Figures of an experiment's output folder (household_experiment --out DIR).

    /usr/bin/python3 scripts/plot_experiment.py DIR --out FIGDIR

reads DIR/comparison.csv and DIR/welfare.csv and writes in FIGDIR:
cev_by_group.png (per reform and generation, every group's consumption equivalent in
percent, allocations held and re-optimised, in the reform's equilibrium and at the
baseline's prices, with the range over the seed offsets as a band when there are
several), moment_changes.png (per reform the percent change of every moment, in its
equilibrium and at the baseline's prices, with the range over the offsets) and
prices.png (the wage, the interest rate and the tax rate of the baseline against each
reform's equilibrium, and the tax that would balance the budget at the baseline's
prices; the means over the seed offsets). Exit status 0 when all are written, 1 on input it cannot draw or a write
failure (one line on standard error naming the file and line), 2 on a bad command line.
"""
import argparse
import math
import sys

import matplotlib

matplotlib.use("Agg")
from plotting.csv_tables import number, read_table  # noqa: E402
from plotting.drawing import colours, new_figure, png_writer  # noqa: E402
from plotting.labels import label  # noqa: E402
from plotting.outputs import run_tool  # noqa: E402
from results_files import ResultsError  # noqa: E402

PROGRAM = "plot_experiment"
OUTPUTS = ["cev_by_group.png", "moment_changes.png", "prices.png"]
COMPARISON_COLUMNS = ["reform", "equilibrium", "prices", "quantity", "baseline", "reform_value", "difference",
                      "percent_difference", "difference_sd", "difference_min", "difference_max",
                      "percent_difference_sd", "percent_difference_min", "percent_difference_max", "seed_offsets"]
WELFARE_COLUMNS = ["reform", "equilibrium", "generation", "group_kind", "group", "people", "cev_held_percent",
                   "cev_reoptimised_percent", "cev_reoptimised_half_width_percent",
                   "cev_reoptimised_within_tolerance", "cev_held_sd", "cev_held_min", "cev_held_max",
                   "cev_reoptimised_sd", "cev_reoptimised_min", "cev_reoptimised_max", "people_min", "people_max",
                   "seed_offsets"]
EQUILIBRIA = ["general", "partial"]
EQUILIBRIUM_TEXT = {"general": "in its equilibrium", "partial": "at the baseline's prices"}
PRICES = ["wage", "interest_rate", "tax_rate"]
GROUP_KIND_TEXT = {"everyone": "", "education": "", "initial_wealth_quintile": "wealth q",
                   "employee_ability_tercile": "employee ab. t", "non_incorp_ability_tercile": "unincorp. ab. t",
                   "incorp_ability_tercile": "incorp. ab. t"}


def reforms_of(rows):
    seen = []
    for row in rows:
        if row["reform"] not in seen:
            seen.append(row["reform"])
    return seen


def read_experiment(folder):
    """The comparison and the welfare rows, each number read, or ResultsError."""
    path, _, rows = read_table(folder, "comparison.csv", COMPARISON_COLUMNS)
    comparison = []
    for line, row in rows:
        if row["equilibrium"] not in EQUILIBRIA:
            raise ResultsError(f"{path}:{line}: equilibrium: not one of {', '.join(EQUILIBRIA)}: {row['equilibrium']!r}")
        entry = {key: row[key] for key in ("reform", "equilibrium", "quantity")}
        for key in ("baseline", "reform_value", "percent_difference", "percent_difference_min",
                    "percent_difference_max"):
            entry[key] = math.nan if row[key] == "nan" else number(row[key], path, line, key, empty_ok=True)
        comparison.append(entry)
    path, _, rows = read_table(folder, "welfare.csv", WELFARE_COLUMNS)
    welfare = []
    for line, row in rows:
        if row["equilibrium"] not in EQUILIBRIA:
            raise ResultsError(f"{path}:{line}: equilibrium: not one of {', '.join(EQUILIBRIA)}: {row['equilibrium']!r}")
        if row["generation"] not in ("1", "2"):
            raise ResultsError(f"{path}:{line}: generation: expected 1 or 2, not {row['generation']!r}")
        entry = {key: row[key] for key in ("reform", "equilibrium", "group_kind", "group")}
        entry["generation"] = int(row["generation"])
        for key in ("people", "cev_held_percent", "cev_reoptimised_percent", "cev_held_min", "cev_held_max",
                    "cev_reoptimised_min", "cev_reoptimised_max"):
            entry[key] = math.nan if row[key] == "nan" else number(row[key], path, line, key, empty_ok=True)
        entry["offsets"] = int(number(row["seed_offsets"], path, line, "seed_offsets"))
        welfare.append(entry)
    return comparison, welfare


def group_text(row):
    prefix = GROUP_KIND_TEXT.get(row["group_kind"], row["group_kind"] + " ")
    return "everyone" if row["group_kind"] == "everyone" else prefix + row["group"]


def draw_cev(welfare):
    reforms = reforms_of(welfare)
    figure = new_figure(11, 3.2 * len(reforms) * 2)
    several = any(row["offsets"] > 1 for row in welfare)
    series = [(kind, measure) for kind in EQUILIBRIA for measure in ("held", "reoptimised")]
    styles = dict(zip(series, zip(colours(4), ["o", "D", "o", "D"])))
    panel = 0
    for reform in reforms:
        for generation in (1, 2):
            panel += 1
            axes = figure.add_subplot(len(reforms) * 2, 1, panel)
            names = None
            for index, (kind, measure) in enumerate(series):
                rows = [r for r in welfare if r["reform"] == reform and r["generation"] == generation
                        and r["equilibrium"] == kind]
                names = [group_text(r) for r in rows]
                x = [i + (index - 1.5) * 0.15 for i in range(len(rows))]
                y = [r[f"cev_{measure}_percent"] for r in rows]
                colour, marker = styles[(kind, measure)]
                text = f"{'allocations held' if measure == 'held' else 're-optimised'}, {EQUILIBRIUM_TEXT[kind]}"
                axes.plot(x, y, marker, ms=4, ls="none", color=colour, label=text,
                          gid=f"cev|{reform}|{generation}|{kind}|{measure}")
                if several:
                    low = [r[f"cev_{measure}_min"] for r in rows]
                    high = [r[f"cev_{measure}_max"] for r in rows]
                    axes.vlines(x, low, high, color=colour, lw=2, alpha=0.5,
                                gid=f"band|{reform}|{generation}|{kind}|{measure}")
            axes.axhline(0.0, color="grey", lw=0.6)
            axes.set_xticks(range(len(names)), names, rotation=60, ha="right", fontsize="x-small")
            axes.set_ylabel("CEV %")
            axes.set_title(f"{reform}: generation {generation}"
                           + (" (bands: range over the seed offsets)" if several else ""), fontsize="small")
            if panel == 1:
                axes.legend(fontsize="x-small", ncol=2)
    return figure


def draw_moment_changes(comparison):
    reforms = reforms_of(comparison)
    moments = [r["quantity"] for r in comparison if r["reform"] == reforms[0] and r["equilibrium"] == "general"
               and r["quantity"] not in PRICES + ["balancing_tax_rate", "budget_deficit"]]
    figure = new_figure(4.5 * len(reforms), 0.28 * len(moments) + 1.5)
    for j, reform in enumerate(reforms):
        axes = figure.add_subplot(1, len(reforms), j + 1)
        for index, (kind, colour) in enumerate(zip(EQUILIBRIA, colours(2))):
            rows = {r["quantity"]: r for r in comparison if r["reform"] == reform and r["equilibrium"] == kind}
            y = [i + (index - 0.5) * 0.38 for i in range(len(moments))]
            values = [rows[m]["percent_difference"] for m in moments]
            low = [v - rows[m]["percent_difference_min"] for m, v in zip(moments, values)]
            high = [rows[m]["percent_difference_max"] - v for m, v in zip(moments, values)]
            axes.barh(y, values, height=0.36, color=colour, label=EQUILIBRIUM_TEXT[kind],
                      gid=f"moments|{reform}|{kind}")
            if any(lo > 0 or hi > 0 for lo, hi in zip(low, high)):
                axes.errorbar(values, y, xerr=[low, high], fmt="none", ecolor="black", lw=0.8,
                              gid=f"moment_range|{reform}|{kind}")
        axes.axvline(0.0, color="grey", lw=0.6)
        axes.set_yticks(range(len(moments)), [label(m) for m in moments] if j == 0 else [], fontsize="x-small")
        axes.invert_yaxis()
        axes.set_xlabel("% change against the baseline")
        axes.set_title(reform, fontsize="small")
        if j == 0:
            axes.legend(fontsize="x-small")
    return figure


def draw_prices(comparison):
    reforms = reforms_of(comparison)
    figure = new_figure(11, 3.4)
    bars = ["baseline"] + reforms
    for p, price in enumerate(PRICES):
        axes = figure.add_subplot(1, 3, p + 1)
        general = {r["reform"]: r for r in comparison if r["equilibrium"] == "general" and r["quantity"] == price}
        values = [general[reforms[0]]["baseline"]] + [general[reform]["reform_value"] for reform in reforms]
        # Points, not bars from zero: the changes are a few percent of the prices.
        axes.plot(range(len(bars)), values, "o", ms=7, color="tab:blue", label="in force", gid=f"prices|{price}")
        if price == "tax_rate":
            # At the baseline's prices the tax is held; the one that would balance the budget beside it.
            balancing = {r["reform"]: r["reform_value"] for r in comparison
                         if r["equilibrium"] == "partial" and r["quantity"] == "balancing_tax_rate"}
            axes.plot(range(1, len(bars)), [balancing[reform] for reform in reforms], "s", ms=7, mfc="none",
                      color="tab:red", label="balancing the budget\nat the baseline's prices", gid="balancing_tax_rate")
            axes.legend(fontsize="x-small", loc="best")
        axes.set_xticks(range(len(bars)), bars, rotation=30, ha="right", fontsize="small")
        axes.set_title(label(price), fontsize="small")
    return figure


def figures(comparison, welfare):
    return {
        "cev_by_group.png": lambda: draw_cev(welfare),
        "moment_changes.png": lambda: draw_moment_changes(comparison),
        "prices.png": lambda: draw_prices(comparison),
    }


def main(argv=None):
    parser = argparse.ArgumentParser(prog=PROGRAM, description="Draws an experiment's output folder.")
    parser.add_argument("folder", metavar="DIR", help="the output folder of household_experiment")
    parser.add_argument("--out", required=True, metavar="FIGDIR", help=f"folder for {', '.join(OUTPUTS)}")
    arguments = parser.parse_args(argv)
    return run_tool(PROGRAM, arguments.out, OUTPUTS,
                    lambda: {name: png_writer(draw)
                             for name, draw in figures(*read_experiment(arguments.folder)).items()})


if __name__ == "__main__":
    sys.exit(main())
