"""Ctrl-C: a real SIGINT, sent from outside once the run has started, stops a solve
before its next stage and leaves the module as it was."""
import json
import signal
import subprocess
import sys

import household
from conftest import SETTLED, same_numbers

# A run that would take minutes (a small step, far from settling), so the signal
# always finds it running; the child says when it has started, then waits for nothing.
CHILD = r"""
import json, signal, sys
import household

lines, handled = [], []

def on_sigint(signum, frame):
    handled.append(len(lines))
    raise KeyboardInterrupt

signal.signal(signal.SIGINT, on_sigint)

def progress(line):
    lines.append(line)
    if line.startswith("Iteration") and sum(l.startswith("Iteration") for l in lines) == 2:
        print("started", flush=True)

try:
    household.solve(owner_capital="own-minus-business", damping=0.02, threads=2, progress=progress)
    outcome = "finished"
except KeyboardInterrupt:
    outcome = "interrupted"
again = household.solve(max_iterations=1, threads=2, owner_capital="own-minus-business", damping=0.5)
print(json.dumps({"outcome": outcome, "handled": handled, "lines": lines,
                  "again": [float(m) for m in again.moments]}), flush=True)
"""


def test_sigint_stops_a_solve_before_its_next_stage_and_the_module_goes_on():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"  # the second iteration's solve has begun
        child.send_signal(signal.SIGINT)
        report = json.loads(child.stdout.readline())
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
    assert report["outcome"] == "interrupted"
    # The signal was handled once, after the second iteration had started, and the
    # run handed over no line after it: it stopped where it next asked.
    assert len(report["handled"]) == 1
    assert report["handled"][0] == len(report["lines"])
    assert "finish moment calculation" not in report["lines"]
    expected = household.solve(max_iterations=1, threads=3, **SETTLED).moments
    assert same_numbers(report["again"], expected)
