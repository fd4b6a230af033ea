#!/usr/bin/python3
"""The command-line tables of docs/command_lines.md and the status tables of
docs/statuses.md against the programs' own --help.

    /usr/bin/python3 tests/docs/command_tables.py --build BUILD

A section of either page whose table a program's help checks starts with a marker

    <!-- help: COMMAND --help -->

(COMMAND run from the clone's folder, `build/` standing for BUILD). In command_lines.md
every option line of the help (a line starting with `-` after its indent: `--out DIR`,
`-h, --help`) must be the first cell of one row of the table, in the help's order, and
every row must stand in the help: an option line, or, for an operand (`FILE`, `DIR`), the
usage. In statuses.md the statuses the help's "Exit status" names must be those of the
table. Exit status 0 when all agree, 1 otherwise, with one line per difference.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MARKER = re.compile(r"^<!--\s*help:\s*(?P<command>.+?)\s*-->$")
# An option line: the option's signature, then two or more spaces or the end of the line.
OPTION_LINE = re.compile(r"^\s{1,8}(?P<signature>-[-\w].*?)(\s{2,}|$)")
OPTION = re.compile(r"^-[-\w]")


def sections(page):
    """Per marker, the command and the first cells of the table after it (backticks removed)."""
    with open(os.path.join(REPO, "docs", page), encoding="utf-8") as file:
        lines = file.read().splitlines()
    found, current = [], None
    for number, line in enumerate(lines, start=1):
        marker = MARKER.match(line)
        if marker:
            current = {"command": marker.group("command"), "line": number, "cells": []}
            found.append(current)
        elif line.startswith("#"):
            current = None
        elif current is not None and line.startswith("|") and not re.match(r"^\|[-:| ]+\|$", line):
            cell = line.split("|")[1].strip()
            current["cells"].append(cell.strip("`") if cell.count("`") == 2 else cell)
    for section in found:
        if section["cells"] and section["cells"][0] in ("option", "status"):
            section["cells"] = section["cells"][1:]
    return found


def help_text(command, build):
    words = [os.path.join(build, word[len("build/"):]) if word.startswith("build/") else word
             for word in shlex.split(command)]
    result = subprocess.run(words, cwd=REPO, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{command} exited with {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def option_lines(text):
    return [match.group("signature").strip() for match in map(OPTION_LINE.match, text.splitlines()) if match]


def usage_text(text):
    """The usage: the lines before the first blank line (argparse's wrapped usage included)."""
    return " ".join(text.split("\n\n", 1)[0].split())


def command_table_problems(section, text):
    where = f"command_lines.md, line {section['line']} ({section['command']})"
    helped, rows = option_lines(text), section["cells"]
    options = [row for row in rows if OPTION.match(row)]
    problems = [f"{where}: the help has {line!r}, the table does not" for line in helped if line not in rows]
    usage = usage_text(text)
    for row in rows:
        if row not in helped and row not in usage:
            problems.append(f"{where}: the table has {row!r}, the help does not")
    in_both = [row for row in options if row in helped]
    if in_both != [line for line in helped if line in options]:
        problems.append(f"{where}: the table's options are not in the help's order")
    return problems


def help_statuses(text):
    """The statuses named after "Exit status" in the help: each number that opens a clause."""
    _, _, tail = text.partition("Exit status")
    return {int(number) for number in re.findall(r"(?:^|[:;,.]\s+|\n\s*)(\d+)\s+[a-z]", tail)}


def status_table_problems(section, text):
    where = f"statuses.md, line {section['line']} ({section['command']})"
    table = {int(cell) for cell in section["cells"] if cell.isdigit()}
    named = help_statuses(text)
    if not named:
        return [f"{where}: the help names no exit status"]
    return [] if table == named else [f"{where}: the help names the statuses {sorted(named)}, "
                                      f"the table {sorted(table)}"]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks the command-line and status tables against --help.")
    parser.add_argument("--build", required=True)
    arguments = parser.parse_args(argv)
    build = os.path.abspath(arguments.build)
    problems, checked = [], 0
    for page, check in (("command_lines.md", command_table_problems), ("statuses.md", status_table_problems)):
        for section in sections(page):
            try:
                text = help_text(section["command"], build)
            except (OSError, RuntimeError, subprocess.TimeoutExpired) as error:
                problems.append(f"{page}, line {section['line']}: {error}")
                continue
            problems += check(section, text)
            checked += 1
    for problem in problems:
        print(problem)
    print(f"{checked} tables checked against the programs' help: "
          f"{'they agree' if not problems else f'{len(problems)} differences'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
