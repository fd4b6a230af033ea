#!/usr/bin/python3
"""The Markdown table of bench/equilibrium_methods.sh from its folder.

    /usr/bin/python3 bench/equilibrium_table.py OUT_DIR THREADS

One row per method and start; per list of subsidies the values settled, the
mean and largest number of iterations and the wall time of the process.
"""
import csv
import os
import sys

METHODS = [("damped-0.5", "`--damping 0.5` (as before)"), ("auto", "`--damping auto`"),
           ("anderson-0.5", "`--equilibrium anderson --damping 0.5`"),
           ("anderson-auto", "`--equilibrium anderson --damping auto`")]
STARTS = [("model", "model's start"), ("previous", "neighbour's equilibrium")]
LISTS = [("sweep21", "21 values 0 to 1"), ("default4", "4 default values")]


def cells(folder):
    with open(os.path.join(folder, "results", "moments.csv"), encoding="utf-8") as file:
        runs = list(csv.DictReader(file))
    iterations = [int(run["iterations"]) for run in runs]
    settled = sum(run["ended"] == "settled" for run in runs)
    others = sorted({run["ended"] for run in runs} - {"settled"})
    with open(os.path.join(folder, "seconds"), encoding="utf-8") as file:
        seconds = float(file.read())
    return [f"{settled} of {len(runs)}" + (f" ({', '.join(others)})" if others else ""),
            f"{sum(iterations) / len(iterations):.2f}", str(max(iterations)),
            f"{seconds:.0f} s ({sum(iterations)} iterations)"]


def main(out, threads):
    header = ["method", "start"]
    for _, title in LISTS:
        header += [f"{title}: settled", "mean iterations", "largest", f"time ({threads} threads)"]
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join([":---"] * 2 + ["---:"] * (len(header) - 2)) + "|"]
    for method, method_text in METHODS:
        for start, start_text in STARTS:
            row = [method_text, start_text]
            for name, _ in LISTS:
                row += cells(os.path.join(out, method, start, name))
            lines.append("| " + " | ".join(row) + " |")
    loads = []
    for method, _ in METHODS:
        for start, _ in STARTS:
            for name, _ in LISTS:
                with open(os.path.join(out, method, start, name, "load_before"), encoding="utf-8") as file:
                    loads.append(float(file.read()))
    lines.append("")
    lines.append(f"Load average of the machine when the processes started: {min(loads):.1f} to {max(loads):.1f}.")
    print("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: bench/equilibrium_table.py OUT_DIR THREADS")
    main(sys.argv[1], sys.argv[2])
