"""The Python module's tests: household as built (CTest puts it on PYTHONPATH), against
the command line's own files, made once per session by the built programs
(HOUSEHOLD_MODEL, HOUSEHOLD_ESTIMATE, HOUSEHOLD_EXPERIMENT)."""
import math
import os
import struct
import subprocess
import threading
import time

import pytest

import household

MODEL = os.environ.get("HOUSEHOLD_MODEL", "household_model")
ESTIMATE = os.environ.get("HOUSEHOLD_ESTIMATE", "household_estimate")
EXPERIMENT = os.environ.get("HOUSEHOLD_EXPERIMENT", "household_experiment")
SETTLED = dict(owner_capital="own-minus-business", damping=0.5)
SETTLED_ARGUMENTS = ["--subsidies", "0.7", "--owner-capital", "own-minus-business", "--damping", "0.5"]
# The default run's subsidies, as household_model runs them without --subsidies.
DEFAULT_SUBSIDIES = [0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999]


def bits(value):
    """A double's bit pattern; every NaN alike, as the results files write each one "nan"."""
    return b"nan" if math.isnan(value) else struct.pack("<d", value)


def same_numbers(a, b):
    """The same doubles, bit for bit (0.0 and -0.0 apart)."""
    return len(a) == len(b) and all(bits(float(x)) == bits(float(y)) for x, y in zip(a, b))


def run_model(directory, *arguments):
    """household_model in directory; its status, standard output and standard error."""
    done = subprocess.run([MODEL, *arguments], cwd=directory, capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def program_line(stderr):
    """The program's one line of refusal, without its name."""
    first = stderr.splitlines()[0]
    assert first.startswith("household_model: "), stderr
    return first[len("household_model: "):]


def read_table(path):
    """A results file as pandas reads it back: every number the double it was written from."""
    with open(path, encoding="utf-8") as table:
        return household._table(table.read())


class CommandLineRun:
    """A run of the program with --results: its tables, its standard output and error."""

    def __init__(self, directory, arguments):
        self.directory = directory
        self.status, self.stdout, self.stderr = run_model(directory, *arguments, "--results", "results",
                                                          "--report", "report.txt", "--no-progress")
        self.moments = read_table(os.path.join(directory, "results", "moments.csv"))
        self.path = read_table(os.path.join(directory, "results", "ge_path.csv"))
        with open(os.path.join(directory, "results", "moments.csv"), encoding="utf-8") as lines:
            self.moment_lines = lines.read().splitlines()


@pytest.fixture(scope="session")
def settled_command_line(tmp_path_factory):
    """The example that settles, by the program, on three threads, with its panel and profiles."""
    return CommandLineRun(tmp_path_factory.mktemp("settled"), SETTLED_ARGUMENTS + ["--threads", "3", "--panel"])


@pytest.fixture(scope="session")
def settled():
    """The example that settles, from Python, on five threads."""
    lines = []
    result = household.solve(None, 0.7, threads=5, progress=lines.append, **SETTLED)
    result.progress_lines = lines
    return result


def moments_from_line(line):
    """The 28 moments of a moments.csv row, read from their 17-digit text."""
    fields = line.split(",")
    header = household._core._moments_header().split(",")
    return [float(fields[header.index(name)]) for name in household.MOMENT_NAMES]



def runtime_team():
    """The team the OpenMP runtime gives by default: OMP_NUM_THREADS, else this process's CPUs."""
    wanted = os.environ.get("OMP_NUM_THREADS", "")
    return min(int(wanted.split(",")[0]) if wanted else len(os.sched_getaffinity(0)), 1024)


class MostThreads:
    """The most threads this process had while the block ran, counted by a Python thread
    (which runs only while the model releases the GIL), with the counter's own left out."""

    def __enter__(self):
        self.counts, self._done = [], threading.Event()
        self.before = len(os.listdir("/proc/self/task"))
        self._looker = threading.Thread(target=self._look)
        self._looker.start()
        return self

    def _look(self):
        while not self._done.is_set():
            self.counts.append(len(os.listdir("/proc/self/task")) - 1)
            time.sleep(0.001)

    def __exit__(self, *exception):
        self._done.set()
        self._looker.join()
        self.most = max(self.counts) - self.before
        return False
