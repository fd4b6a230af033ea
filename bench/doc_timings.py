#!/usr/bin/python3
"""The times the documentation states: the commands of its pages, run and timed.

    /usr/bin/python3 bench/doc_timings.py PAGE... --out FILE [--build BUILD] [--cores N,...]

runs every marked command of each PAGE as a reader would (the doc test's runner,
tests/docs/page_commands.py, with the commands as written: no small configuration) once
for each number of cores N, after a clean build of the programs in a new folder (unless
--no-build-time) (default: all this process may use; N below that pins the runs
to the first N of them, and the model's threads follow), and writes into FILE a Markdown
page of each command's wall and CPU time with the load average before it (standard output
gets the commands and what they print). The page opens with the
revision, the processor, the cores and the load. The numbers the README, the tutorial and
the how-to guides state are this script's (docs/measured_times.md is its output):

    /usr/bin/python3 bench/doc_timings.py README.md docs/tutorial/*.md docs/how-to/*.md \\
        --cores 15,2 --out docs/measured_times.md

Exit status 0 when every command did what its page says, 1 otherwise (the times are
written either way), 2 on a bad command line.
"""
import argparse
import datetime
import os
import resource
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "docs"))
import page_commands  # noqa: E402


TABLE_HEADER = "| line | command | wall | CPU | peak memory | load before | status |"
TABLE_RULE = "|---:|:---|---:|---:|---:|---:|---:|"


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def revision():
    def git(*words):
        return subprocess.run(["git", "-C", REPO, *words], capture_output=True, text=True).stdout.strip()
    commit = git("rev-parse", "--short", "HEAD") or "unknown"
    return commit + (" with changes" if git("status", "--porcelain", "--untracked-files=no") else "")


def processor():
    with open("/proc/cpuinfo") as file:
        for line in file:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "an unnamed processor"


def first_line(command):
    lines = [line for line in command.strip().splitlines() if line.strip()]
    text = lines[0].rstrip(" \\") if lines else ""
    return text + (" …" if len(lines) > 1 else "")


def page_rows(page, build, timings):
    work = tempfile.mkdtemp(prefix="doc_timings.")
    loads, failures = [], 0
    original = page_commands.Shell.run

    def timed_run(shell, text, state):
        loads.append(load_average().split()[0])
        return original(shell, text, state)
    page_commands.Shell.run = timed_run
    try:
        failures = page_commands.run_page(page, build, work, full=True, timings=timings)
    except page_commands.PageError as error:
        print(f"{page}: {error}", file=sys.stderr)
        failures = 1
    finally:
        page_commands.Shell.run = original
        subprocess.run(["rm", "-rf", work])
    shell_loads = iter(loads)
    rows = []
    for timing in timings:
        load = next(shell_loads, "") if timing["kind"] == "shell" else ""
        command = first_line(timing["command"]).replace("|", "\\|")
        rows.append(f"| {timing['line']} | `{command}` | {timing['wall']:.1f} s | {timing['cpu']:.1f} s | "
                    f"{timing['peak'] / 1024:.0f} MB | {load} | {timing['status']} |")
    return rows, failures


def build_row(count):
    """A clean build of what scripts/build.sh builds, in a new folder, on `count` jobs."""
    folder = tempfile.mkdtemp(prefix="doc_timings_build.")
    script = ('source scripts/common.sh; configure_build "$repo_root" "$1" -DHOUSEHOLD_TESTS=OFF && '
              'cmake --build "$1" -j"$2" --target "${PROGRAM_TARGETS[@]}"')
    load = load_average().split()[0]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    status = subprocess.run(["bash", "-c", script, "build", folder, str(count)], cwd=REPO,
                            stdout=subprocess.DEVNULL).returncode
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["rm", "-rf", folder])
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return (f"| | a clean build of the programs (`scripts/build.sh`'s targets) in a new folder | {wall:.1f} s | "
            f"{cpu:.1f} s | | {load} | {status} |"), status


def main(argv=None):
    parser = argparse.ArgumentParser(prog="doc_timings", description="Runs the commands of documentation pages "
                                     "as a reader would and times each.")
    parser.add_argument("pages", nargs="+", metavar="PAGE", help="a page whose marked commands to run and time")
    parser.add_argument("--build", default=os.path.join(REPO, "build"),
                        help="the build folder holding the programs (default build/)")
    parser.add_argument("--cores", default="", metavar="CORES", help="comma-separated numbers of cores to run on (default: all)")
    parser.add_argument("--out", metavar="FILE", required=True, help="the Markdown page of the times")
    parser.add_argument("--no-build-time", action="store_true",
                        help="leave out the clean build of the programs that each pass times first")
    arguments = parser.parse_args(argv)
    available = sorted(os.sched_getaffinity(0))
    try:
        counts = [int(text) for text in arguments.cores.split(",") if text] or [len(available)]
    except ValueError:
        parser.error(f"--cores {arguments.cores}: not a list of numbers")
    if any(not 1 <= count <= len(available) for count in counts):
        parser.error(f"--cores {arguments.cores}: each must be from 1 to the {len(available)} cores available")
    start = load_average()
    lines = ["# Measured times", "",
             f"Revision {revision()}, {processor()}, {len(available)} cores available, load average "
             f"{start} at the start ({datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC). "
             "Made by `bench/doc_timings.py`, which runs each page's commands as written, as a reader "
             "would, one after the other; wall time, CPU time (user and system, of every thread and "
             "process the command started), the peak memory of its largest process (for Python, of the "
             "page's Python session so far) and the load average (1 minute) before the command.", ""]
    failures = 0
    for count in counts:
        os.sched_setaffinity(0, available[:count])
        if not arguments.no_build_time:
            row, status = build_row(count)
            failures += status != 0
            lines += [f"## Building, {count} cores", "", TABLE_HEADER, TABLE_RULE, row, ""]
        for page in arguments.pages:
            name = os.path.relpath(os.path.abspath(page), REPO)
            with open(page, encoding="utf-8") as file:
                needs_cluster = "<!-- doc-test-page: slurm -->" in file.read()
            if needs_cluster and "SLURM_CONF" not in os.environ:
                lines += [f"## {name}, {count} cores", "", "Not timed: its commands submit to a Slurm cluster.", ""]
                continue
            timings = []
            rows, page_failures = page_rows(os.path.abspath(page), os.path.abspath(arguments.build), timings)
            failures += page_failures
            lines += [f"## {name}, {count} cores", "", TABLE_HEADER, TABLE_RULE]
            lines += rows + [""]
    os.sched_setaffinity(0, available)
    lines += [f"Load average at the end: {load_average()}."]
    with open(arguments.out, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")
    print(f"doc_timings: the times are in {arguments.out}" + ("" if not failures else f"; {failures} commands failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
