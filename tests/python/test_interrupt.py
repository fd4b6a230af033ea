"""Ctrl-C: a real SIGINT, sent from outside once the run has started, stops a solve
before its next stage and leaves the module as it was."""
import json
import os
import signal
import subprocess
import sys
import time

import household
from conftest import SETTLED, same_numbers

# Runs that would take minutes (a small step, far from settling), so that the signal
# always finds them running. The first has no progress callable: the parent sees it
# start by its threads (the model's thread and its workers), and only the waiting
# caller can take the signal. The second tells each line: the parent sends the signal
# once the second iteration has begun.
CHILD = r"""
import json, os, signal, sys
import household

def threads():
    return len(os.listdir("/proc/self/task"))

lines, handled = [], []
before = threads()

def on_sigint(signum, frame):
    # The lines told so far, and whether the model's thread is still there: a
    # signal handled only once the solve had returned would find it gone.
    handled.append([len(lines), threads() > before])
    raise KeyboardInterrupt

signal.signal(signal.SIGINT, on_sigint)
slow = dict(owner_capital="own-minus-business", damping=0.02, threads=2)

def solve(**options):
    try:
        household.solve(**slow, **options)
        return "finished"
    except KeyboardInterrupt:
        return "interrupted"

print(json.dumps({"threads": before}), flush=True)
quiet = solve()

def progress(line):
    lines.append(line)
    if line.startswith("Iteration") and sum(l.startswith("Iteration") for l in lines) == 2:
        print(json.dumps({"started": True}), flush=True)

told = solve(progress=progress)
again = household.solve(max_iterations=1, threads=2, owner_capital="own-minus-business", damping=0.5)
print(json.dumps({"quiet": quiet, "told": told, "handled": handled, "lines": lines,
                  "again": [float(m) for m in again.moments]}), flush=True)
"""


def task_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        return 0


def test_sigint_stops_a_solve_before_its_next_stage_and_the_module_goes_on():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True)
    try:
        before = json.loads(child.stdout.readline())["threads"]
        while task_count(child.pid) <= before and child.poll() is None:
            time.sleep(0.005)  # until the model's thread is there: the solve has begun
        child.send_signal(signal.SIGINT)
        assert json.loads(child.stdout.readline()) == {"started": True}
        child.send_signal(signal.SIGINT)
        report = json.loads(child.stdout.readline())
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
    assert report["quiet"] == "interrupted" and report["told"] == "interrupted"
    # Each signal handled once, while its run was going; the second after the second
    # iteration had started, and the run handed over no line after it: it stopped
    # where it next asked.
    assert report["handled"] == [[0, True], [len(report["lines"]), True]]
    assert "finish moment calculation" not in report["lines"]
    expected = household.solve(max_iterations=1, threads=3, **SETTLED).moments
    assert same_numbers(report["again"], expected)
