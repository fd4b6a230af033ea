"""The Python module's tests: household as built (CTest puts it on PYTHONPATH), against
the command line's own files, made once per session by the built programs
(HOUSEHOLD_MODEL, HOUSEHOLD_ESTIMATE)."""
import math
import os
import struct
import subprocess

import pytest

import household

MODEL = os.environ.get("HOUSEHOLD_MODEL", "household_model")
ESTIMATE = os.environ.get("HOUSEHOLD_ESTIMATE", "household_estimate")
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

