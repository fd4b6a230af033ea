#!/usr/bin/python3
"""The cost of a solve from Python against the command line, and a parameter loop.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_solve_cost.py build/household_model THREADS [ROUNDS]

1. The example that settles, alternately as household_model (a process, its wall
   time) and as household.solve in this process (its wall time), ROUNDS times each
   (default 5), then the same through a new python3 process that imports the module
   and solves once (its wall time, the import included).
2. A loop of 20 nearby points (the incorporated business's productivity 3.6, 3.65,
   ..., 4.55, accelerated update with the adaptive step), each started from the prices
   at which the point before it settled: from Python in one process, and as 20
   household_model processes each given the previous point's prices with
   --start-prices. Both must give the same iterations and moments.
Prints one line per measurement and a summary; the machine's load average beside them.
"""
import collections
import os
import statistics
import subprocess
import sys
import tempfile
import time

import household

SETTLED = ["--subsidies", "0.7", "--owner-capital", "own-minus-business", "--damping", "0.5"]
LOOP = dict(owner_capital="own-minus-business", equilibrium="anderson", damping="auto")
LOOP_ARGUMENTS = ["--subsidies", "0.7", "--owner-capital", "own-minus-business", "--equilibrium", "anderson",
                  "--damping", "auto"]
POINTS = [round(3.6 + 0.05 * i, 2) for i in range(20)]


def load():
    return "load average " + " ".join(f"{x:.1f}" for x in os.getloadavg())


def program_seconds(model, arguments, folder):
    start = time.perf_counter()
    subprocess.run([model, *arguments, "--report", os.path.join(folder, "report.txt"), "--no-progress"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def cost_of_a_solve(model, threads, rounds, folder):
    program, module, process = [], [], []
    threads_arguments = ["--threads", str(threads)]
    for _ in range(rounds):
        program.append(program_seconds(model, SETTLED + threads_arguments, folder))
        start = time.perf_counter()
        household.solve(owner_capital="own-minus-business", damping=0.5, threads=threads)
        module.append(time.perf_counter() - start)
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", "import household; household.solve(owner_capital='own-minus-business',"
                        f" damping=0.5, threads={threads})"], check=True)
        process.append(time.perf_counter() - start)
        print(f"settled example on {threads} threads: program {program[-1]:.2f} s, solve {module[-1]:.2f} s, "
              f"python3 process {process[-1]:.2f} s ({load()})", flush=True)
    for name, times in (("household_model", program), ("household.solve", module), ("python3 -c solve", process)):
        print(f"{name}: min {min(times):.2f} s, median {statistics.median(times):.2f} s, max {max(times):.2f} s")


Point = collections.namedtuple("Point", "iterations settled moments")


def loop_from_python(threads):
    parameters = household.defaults()
    previous, results = None, []
    start = time.perf_counter()
    for point in POINTS:
        parameters["business.productivity_incorp"] = point
        result = household.solve(parameters, start_prices=previous, threads=threads, **LOOP)
        previous = result.prices if result.settled else previous
        # Only what is compared is kept: each result holds its 112 MB solution.
        results.append(Point(result.iterations, result.settled, list(result.moments)))
    return time.perf_counter() - start, results


def loop_by_processes(model, threads, folder):
    previous, rows = None, []
    start = time.perf_counter()
    for number, point in enumerate(POINTS):
        out = os.path.join(folder, f"point{number}")
        arguments = LOOP_ARGUMENTS + ["--set", f"business.productivity_incorp={point}", "--threads", str(threads),
                                      "--results", out]
        if previous is not None:
            arguments += ["--start-prices", ",".join(repr(p) for p in previous)]
        program_seconds(model, arguments, folder)
        with open(os.path.join(out, "moments.csv"), encoding="utf-8") as table:
            row = household._table(table.read())
        rows.append(row)
        if row.loc[0, "ended"] == "settled":
            previous = tuple(row.loc[0, ["wage", "interest_rate", "tax_rate"]])
    return time.perf_counter() - start, rows


def main(arguments):
    model, threads = arguments[0], int(arguments[1])
    rounds = int(arguments[2]) if len(arguments) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        print(f"{os.cpu_count()} cores, {load()}")
        cost_of_a_solve(model, threads, rounds, folder)
        seconds, results = loop_from_python(threads)
        iterations = sum(r.iterations for r in results)
        print(f"loop from Python: {len(results)} points, {sum(r.settled for r in results)} settled, "
              f"{iterations} iterations, {seconds:.1f} s, {seconds / len(results):.2f} s a point ({load()})")
        seconds, rows = loop_by_processes(model, threads, folder)
        print(f"loop by household_model: {len(rows)} points, "
              f"{sum(row.loc[0, 'iterations'] for row in rows)} iterations, {seconds:.1f} s, "
              f"{seconds / len(rows):.2f} s a point ({load()})")
        same = all(r.moments == list(row.loc[0, list(household.MOMENT_NAMES)])
                   and r.iterations == row.loc[0, "iterations"] for r, row in zip(results, rows))
        print("the loops' iterations and moments are " + ("the same" if same else "NOT the same"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
