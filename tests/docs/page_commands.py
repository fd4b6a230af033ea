#!/usr/bin/python3
"""Runs every command of a documentation page, in its order, as a reader would, so that
the page cannot drift from the programs.

    /usr/bin/python3 tests/docs/page_commands.py PAGE --build BUILD

A fenced block of shell (sh, bash) or Python is run when the line before it (blank lines
aside) is a marker comment, which a rendered page does not show:

    <!-- doc-test -->                     run it; it must exit 0
    <!-- doc-test status=2 -->            run it; it must exit 2
    <!-- doc-test stdout-in-page -->      run it; what it prints must stand in the page
                                          as it is (its table, say), line for line
    <!-- doc-test replace="A" with="B" --> run it with the text A of the block replaced
                                          by B: the small configuration of a command that
                                          would take minutes (fewer values, iterations or
                                          evaluations), stated beside the command; with
                                          full-status=N, the command as written exits N
                                          (bench/doc_timings.py runs it so)
    <!-- doc-test file=NAME -->           write the block (a TOML or CSV file the page
                                          shows) to NAME, as the page asks the reader to
    <!-- doc-test skip="REASON" -->       not run, for the reason given
    <!-- doc-test full-skip="REASON" -->  run by the test, not when the page runs in full
                                          (bench/doc_timings.py: the timing itself)

A page whose commands submit to Slurm says so in a line `<!-- doc-test-page: slurm -->` and
runs only where SLURM_CONF names a cluster (tests/docs/on_a_cluster.sh starts one).
A shell or Python block without a marker fails the page: every command is run or says
why not. The page's shell blocks run one after the other, each in bash with errexit and
pipefail, each starting in the folder and with the environment the one before ended
with (so `export` and `cd` carry over); its Python blocks run one after the other in one
Python process (/usr/bin/python3), which starts with the environment of the shell blocks
before it.

The page runs in a new folder that stands for a clone: copies of scripts/, bench/, docs/,
tests/docs/, README.md and mkdocs.yml (so that nothing a command writes reaches the tree)
and a folder build/ holding
links to the programs the suite built in BUILD. What the test changes in the commands,
besides the markers' replacements:

- `scripts/build.sh` and `scripts/build_python.sh` are not run: the suite built the same
  programs in BUILD, and the line checks that build/ holds them;
- `scripts/run_model.sh` runs `build/household_model` (it would build it first);
- `scripts/sweep.sh` and `scripts/doc_figures.sh` get `--model`,
  `scripts/estimate_slurm.sh` gets `--estimate` and `scripts/experiment_slurm.sh`
  `--experiment` with the program in build/, where the command does not name one (they
  would build it first).

Every CSV file the commands write (`.csv`, `.csv.gz`) must have each of its columns in
the reference (`` `NAME` `` in docs/output_files.md or docs/panel.md, or a parameter of
docs/parameters.md, which an estimation names its free parameters' columns by).
Exit status 0 when every block did what its marker says, 1 otherwise.
"""
import argparse
import gzip
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHELL_LANGUAGES = {"sh", "bash", "shell"}
MARKER = re.compile(r"^\s*<!--\s*doc-test(?P<options>(\s.*?)?)\s*-->\s*$")
FENCE = re.compile(r"^(?P<indent>\s*)(?P<fence>```+|~~~+)\s*(?P<language>[\w+-]*)")
PROGRAMS = ["household_model", "household_estimate", "household_experiment", "libhousehold_arrays.so", "python"]
COPIED = ["scripts", "bench", "docs", "tests/docs", "README.md", "mkdocs.yml"]
REFERENCE_PAGES = ["output_files.md", "panel.md"]


class PageError(Exception):
    pass


class Block:
    def __init__(self, line, language, text, options):
        self.line, self.language, self.text, self.options = line, language, text, options

    @property
    def kind(self):
        if "skip" in self.options:
            return "skip"
        if "file" in self.options:
            return "file"
        if self.language in SHELL_LANGUAGES:
            return "shell"
        if self.language == "python":
            return "python"
        return None


def marker_options(text, line):
    """The options of a marker: key=value pairs in the order given (replace and with in pairs)."""
    options, replacements = {}, []
    try:
        tokens = shlex.split(text)
    except ValueError as error:
        raise PageError(f"line {line}: the marker cannot be read: {error}") from None
    for token in tokens:
        key, _, value = token.partition("=")
        if key == "replace":
            replacements.append([value, None])
        elif key == "with":
            if not replacements or replacements[-1][1] is not None:
                raise PageError(f"line {line}: with= must follow its replace=")
            replacements[-1][1] = value
        elif key in ("status", "full-status", "full-skip", "file", "skip", "stdout-in-page"):
            options[key] = value
        else:
            raise PageError(f"line {line}: the marker has an unknown option {key!r}")
    if any(to is None for _, to in replacements):
        raise PageError(f"line {line}: a replace= has no with=")
    options["replacements"] = replacements
    return options


def page_blocks(lines):
    """The fenced blocks of a page, each with the options of its marker (None: no marker)."""
    blocks, pending, index = [], None, 0
    while index < len(lines):
        line = lines[index]
        marker = MARKER.match(line)
        fence = FENCE.match(line)
        if marker:
            pending = (marker_options(marker.group("options"), index + 1), index + 1)
        elif fence:
            language, closing, body = fence.group("language"), fence.group("fence"), []
            start = index + 1
            index += 1
            while index < len(lines) and not lines[index].strip().startswith(closing):
                body.append(lines[index][len(fence.group("indent")):])
                index += 1
            options = pending[0] if pending else None
            blocks.append(Block(start, language, "\n".join(body) + "\n", options))
            pending = None
        elif line.strip() and pending:
            raise PageError(f"line {pending[1]}: the marker is not followed by a fenced block")
        index += 1
    return blocks


def with_programs(text, work):
    """The suite's own programs in place of the commands that would build them first."""
    build = os.path.join(work, "build")
    out = []
    for line in text.splitlines():
        stripped = line.split("#", 1)[0].strip()
        if stripped in ("scripts/build.sh", "scripts/build_python.sh"):
            out.append(f"test -x build/household_model && test -x build/household_estimate && "
                       f"test -x build/household_experiment && test -d build/python/household"
                       f"  # the suite built them: {stripped} is not run")
            continue
        line = re.sub(r"(?<![\w/.])scripts/run_model\.sh\b", "build/household_model", line)
        if "--gather" not in line and "--model" not in line:
            line = re.sub(r"(?<![\w/.])(scripts/(sweep|doc_figures)\.sh)\b",
                          lambda m: f"{m.group(1)} --model {shlex.quote(build + '/household_model')}", line)
        for script, option, program in (("estimate_slurm", "--estimate", "household_estimate"),
                                        ("experiment_slurm", "--experiment", "household_experiment")):
            if option + " " not in line:
                line = re.sub(rf"(?<![\w/.])(scripts/{script}\.sh)\b",
                              lambda m: f"{m.group(1)} {option} {shlex.quote(build + '/' + program)}", line)
        out.append(line)
    return "\n".join(out) + "\n"


def replaced(block, full=False):
    """The block's text with its marker's replacements (none when run in full, as written)."""
    text = block.text
    for old, new in [] if full else block.options["replacements"]:
        if old not in text:
            raise PageError(f"line {block.line}: replace={old!r} is not in the block")
        text = text.replace(old, new)
    return text


def make_work(build, work):
    for name in COPIED:
        source, target = os.path.join(REPO, name), os.path.join(work, name)
        if os.path.isdir(source):
            shutil.copytree(source, target, ignore=shutil.ignore_patterns("__pycache__", ".pytest_cache"),
                            symlinks=True)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(source, target)
    os.mkdir(os.path.join(work, "build"))
    for name in PROGRAMS:
        if os.path.exists(os.path.join(build, name)):
            os.symlink(os.path.join(build, name), os.path.join(work, "build", name))


class Shell:
    """The page's shell: each block in its own bash, from where the one before left off."""

    def __init__(self, work, environment):
        self.cwd, self.environment = work, environment

    def run(self, text, state):
        """The block's exit status, what it printed, the CPU seconds it took and the peak
        memory (KiB) of the largest process it started."""
        script = (f"trap 'env -0 > {shlex.quote(state)}.env; pwd > {shlex.quote(state)}.pwd' EXIT\n"
                  "set -eo pipefail\n" + text)
        process = subprocess.Popen(["bash", "-c", script], cwd=self.cwd, env=self.environment,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        printed = process.stdout.read()
        process.stdout.close()
        # The block's own resource use: its shell and everything the shell waited for.
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        cpu, peak = usage.ru_utime + usage.ru_stime, usage.ru_maxrss
        if os.path.exists(state + ".env"):
            with open(state + ".env", "rb") as file:
                pairs = [item.split(b"=", 1) for item in file.read().split(b"\0") if b"=" in item]
            self.environment = {key.decode(): value.decode() for key, value in pairs}
            with open(state + ".pwd") as file:
                self.cwd = file.read().strip()
        code = process.returncode
        return (128 - code if code < 0 else code), printed, cpu, peak


PYTHON_LOOP = r"""
import contextlib, io, json, os, resource, sys, traceback
results = os.fdopen(int(sys.argv[1]), "w")
namespace = {"__name__": "__main__"}
def cpu():
    return sum(u.ru_utime + u.ru_stime for u in map(resource.getrusage, (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)))
def peak():
    return max(u.ru_maxrss for u in map(resource.getrusage, (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)))
for request in sys.stdin:
    request = json.loads(request)
    printed = io.StringIO()
    ok = True
    start = cpu()
    try:
        with contextlib.redirect_stdout(printed):
            exec(compile(request["code"], request["name"], "exec"), namespace)
    except BaseException:
        ok = False
        printed.write(traceback.format_exc())
    sys.stdout.write(printed.getvalue())
    sys.stdout.flush()
    results.write(json.dumps({"ok": ok, "stdout": printed.getvalue(), "cpu": cpu() - start, "peak": peak()}) + "\n")
    results.flush()
"""


class Python:
    """The page's Python session: its blocks one after the other in one process."""

    def __init__(self, cwd, environment):
        read, write = os.pipe()
        self.process = subprocess.Popen(["/usr/bin/python3", "-u", "-c", PYTHON_LOOP, str(write)], cwd=cwd,
                                        env=environment, stdin=subprocess.PIPE, text=True, pass_fds=(write,))
        os.close(write)
        self.results = os.fdopen(read)

    def run(self, text, name):
        self.process.stdin.write(json.dumps({"code": text, "name": name}) + "\n")
        self.process.stdin.flush()
        answer = self.results.readline()
        if not answer:
            return 1, "the Python session ended", 0.0, 0
        answer = json.loads(answer)
        return (0 if answer["ok"] else 1), answer["stdout"], answer["cpu"], answer["peak"]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def stands_in_page(printed, lines):
    """The printed lines, trailing blanks aside, follow one another somewhere in the page."""
    wanted = [line.rstrip() for line in printed.rstrip("\n").splitlines()]
    page = [line.rstrip() for line in lines]
    return any(page[start:start + len(wanted)] == wanted for start in range(len(page) - len(wanted) + 1))


def documented_names():
    names = set()
    for page in REFERENCE_PAGES:
        with open(os.path.join(REPO, "docs", page), encoding="utf-8") as file:
            names.update(re.findall(r"`([A-Za-z0-9_.]+)`", file.read()))
    with open(os.path.join(REPO, "docs", "parameters.md"), encoding="utf-8") as file:
        names.update(re.findall(r"^\| `([a-z_]+\.[a-z_0-9]+)` \|", file.read(), re.MULTILINE))
    return names


def csv_header(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as file:
        return file.readline().rstrip("\n").split(",")


def undocumented_columns(work, before):
    """Each CSV file the commands wrote, with the columns the reference does not name."""
    known, problems = documented_names(), []
    for root, folders, names in os.walk(work):
        folders[:] = [name for name in folders if os.path.join(root, name) not in before]
        for name in names:
            path = os.path.join(root, name)
            if path in before or not (name.endswith(".csv") or name.endswith(".csv.gz")):
                continue
            missing = [column for column in csv_header(path) if column not in known]
            if missing:
                problems.append(f"{os.path.relpath(path, work)}: {', '.join(missing)}")
    return problems


def run_page(page, build, work, full=False, timings=None):
    """Runs the page's blocks in work; returns the number of failures. With full, the blocks
    run as written, without their markers' replacements; each block run is appended to
    timings, when given, as a dict (line, command, wall and CPU seconds, status)."""
    with open(page, encoding="utf-8") as file:
        lines = file.read().splitlines()
    blocks = page_blocks(lines)
    unmarked = [block for block in blocks if block.options is None and block.language in SHELL_LANGUAGES | {"python"}]
    if unmarked:
        raise PageError("commands without a doc-test marker (run them, or say why not with skip=): "
                        + ", ".join(f"line {block.line}" for block in unmarked))
    if any(line.strip() == "<!-- doc-test-page: slurm -->" for line in lines) and "SLURM_CONF" not in os.environ:
        raise PageError("the page submits to Slurm: run it on a cluster (tests/docs/on_a_cluster.sh starts one)")
    make_work(build, work)
    before = {os.path.join(work, name) for name in COPIED + ["build", "tests"]}
    environment = dict(os.environ, OMP_WAIT_POLICY="passive")
    environment.pop("PYTHONPATH", None)
    shell, python, state = Shell(work, environment), None, os.path.join(tempfile.mkdtemp(), "state")
    failures = 0
    try:
        for block in [b for b in blocks if b.options is not None]:
            kind = block.kind
            if kind == "skip" or (full and "full-skip" in block.options):
                print(f"--- line {block.line}: not run ({block.options.get('skip') or block.options['full-skip']})")
                continue
            if kind is None:
                raise PageError(f"line {block.line}: a {block.language or 'plain'} block cannot be run: "
                                "give file=NAME or skip=")
            text = replaced(block, full)
            if kind == "file":
                name = block.options["file"]
                if os.path.isabs(name) or ".." in name.split("/"):
                    raise PageError(f"line {block.line}: file={name} is not a name inside the folder")
                with open(os.path.join(shell.cwd, name), "w", encoding="utf-8") as file:
                    file.write(text)
                before.add(os.path.join(shell.cwd, name))  # the reader's input, not an output
                print(f"--- line {block.line}: wrote {name}")
                continue
            started = time.monotonic()
            if kind == "shell":
                text = with_programs(text, work)
                print(f"--- line {block.line}:\n{text}", end="", flush=True)
                status, printed, cpu, peak = shell.run(text, state)
                print(printed, end="")
            else:
                if python is None:
                    python = Python(shell.cwd, shell.environment)
                print(f"--- line {block.line} (Python):\n{text}", end="", flush=True)
                status, printed, cpu, peak = python.run(text, f"{os.path.basename(page)}, line {block.line}")
            if timings is not None:
                timings.append({"line": block.line, "command": replaced(block, full), "kind": kind,
                                "wall": time.monotonic() - started, "cpu": cpu, "peak": peak, "status": status})
            expected = int(block.options.get("full-status" if full and "full-status" in block.options else "status",
                                             "0"))
            if status != expected:
                print(f"FAILED: line {block.line} exited with {status}, the page expects {expected}")
                failures += 1
                break
            if "stdout-in-page" in block.options and not stands_in_page(printed, lines):
                print(f"FAILED: what line {block.line} printed is not in the page as it is")
                failures += 1
        problems = undocumented_columns(work, before)
        for problem in problems:
            print(f"FAILED: columns the reference does not name: {problem}")
        failures += len(problems)
    finally:
        if python is not None:
            python.close()
        shutil.rmtree(os.path.dirname(state), ignore_errors=True)
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description="Runs the commands of a documentation page.")
    parser.add_argument("page")
    parser.add_argument("--build", required=True, help="the build folder holding the programs")
    parser.add_argument("--keep", action="store_true", help="keep the work folder and say where it is")
    arguments = parser.parse_args(argv)
    work = tempfile.mkdtemp(prefix="doc_page.")
    try:
        failures = run_page(os.path.abspath(arguments.page), os.path.abspath(arguments.build), work)
    except PageError as error:
        print(f"{arguments.page}: {error}")
        failures = 1
    finally:
        if arguments.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{arguments.page}: {'every command did what the page says' if not failures else 'FAILED'}")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
