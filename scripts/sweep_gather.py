#!/usr/bin/python3
"""Gathers a subsidy sweep made by scripts/sweep.sh in DIR:

  DIR/sweep_moments.csv  every run's moments.csv row behind a status column: the model's
                         exit status, `running` while the value's task still holds its
                         folder, `not-finished` when the task left none; a value without
                         results keeps a row with its subsidy and ended=no-results
  DIR/sweep_ge_path.csv  every run's ge_path.csv rows
  DIR/figures/           the plotting tool's outputs for the runs with results

The tables have the layout of the runs' files; when some have the method columns and
others do not, the rows without them get the method fields of what their runs took,
the fixed damped step from the model's start.

Usage: sweep_gather.py DIR [--job]
Exit status: 0 every run settled; 2 every run wrote results, some are not an
equilibrium; 1 a run wrote no results or unreadable ones, or the figures failed;
64 DIR is no sweep. With --job (the Slurm gathering job): 0 once the tables and the
figures are written, 1 when they could not be.
"""
import contextlib
import fcntl
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plot_results  # noqa: E402
from plotting.labels import ended_text  # noqa: E402
from plotting.runs import first_nan_updates  # noqa: E402
from results_files import (GE_PATH_LAYOUTS, MOMENTS_LAYOUTS, ResultsError, header_line,  # noqa: E402
                           layout_of, older_defaults_text, read_lines, read_results)

PROGRAM = "sweep_gather"
EXIT_USAGE = 64


def sweep_values(out):
    """The values of the sweep in DIR, in their order, or None when DIR holds no sweep."""
    try:
        lines = read_lines(os.path.join(out, "sweep_values"))
    except ResultsError:
        return None
    return lines if lines and all(lines) and os.path.isfile(os.path.join(out, "sweep_options")) else None


def folder_is_locked(directory):
    """True while a task holds the lock on the value's folder (its model still runs)."""
    try:
        descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        return False
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(descriptor)


def value_status(directory):
    """The model's exit status the task recorded, or why there is none."""
    if folder_is_locked(directory):
        return "running"
    with contextlib.suppress(ResultsError):
        lines = read_lines(os.path.join(directory, "status"))
        if len(lines) == 1 and lines[0].isdigit():
            return lines[0]
    return "not-finished"


def placeholder_row(status, value, columns):
    """A row of the moments table for a value without results: its subsidy and the marker."""
    fields = {"subsidy": value, "ended": "no-results"}
    return ",".join([status] + [fields.get(column.name, "") for column in columns])


def write_replacing(path, lines):
    """The file under a temporary name beside it, renamed over PATH when complete."""
    descriptor, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=f".{os.path.basename(path)}.")
    try:
        # The mode the umask gives any other output, not mkstemp's 0600.
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(descriptor, 0o666 & ~mask)
        with open(descriptor, "w", encoding="utf-8") as file:
            file.write("".join(line + "\n" for line in lines))
        os.replace(temporary, path)
    except OSError as error:
        raise ResultsError(f"{path}: cannot be written: {error.strerror}") from None
    finally:
        with contextlib.suppress(FileNotFoundError):
            os.remove(temporary)


class Rows:
    """A results file's rows as the model wrote them, and the layout (its index in
    `layouts`, oldest first) they were written in."""

    def __init__(self, path, layouts):
        lines = read_lines(path)
        self.level = layout_of(lines[0].split(","), layouts)
        self.names = [column.name for column in layouts[self.level]]
        self.lines = lines[1:]

    def in_layout(self, level):
        """The rows in the layout `level`, at least as new as theirs."""
        if self.level == level:
            return self.lines
        return [line + "," + ",".join(older_defaults_text(dict(zip(self.names, line.split(","))), self.level, level))
                for line in self.lines]


def gathered_value(out, value):
    """One value's status and results: (status, moments rows, ge_path rows, run), the rows
    and the run None for a value without results."""
    directory = os.path.join(out, value)
    status = value_status(directory)
    has_files = any(os.path.lexists(os.path.join(directory, name)) for name in ("moments.csv", "ge_path.csv"))
    if not has_files or status == "running":
        return status, None, None, None
    try:
        ge, moments = read_results([directory])
    except ResultsError as error:
        print(f"{PROGRAM}: {value}: unreadable results: {error}", file=sys.stderr)
        return status, None, None, None
    run = dict(moments.iloc[0])
    run["nan_iteration"] = first_nan_updates(ge).get(run["run_id"], 0)
    return (status, Rows(os.path.join(directory, "moments.csv"), MOMENTS_LAYOUTS),
            Rows(os.path.join(directory, "ge_path.csv"), GE_PATH_LAYOUTS), run)


def gather(out, values):
    """Both tables and the figures; returns (settled, unsettled, failed values, figures written)."""
    gathered = [(value, *gathered_value(out, value)) for value in values]
    # The tables take the newest layout of their runs' files; rows of older ones are extended.
    level = max([rows.level for _, _, moments, path, _ in gathered if moments is not None for rows in (moments, path)],
                default=0)
    moments_columns, ge_columns = MOMENTS_LAYOUTS[level], GE_PATH_LAYOUTS[level]
    moment_lines = ["status," + header_line(moments_columns)]
    path_lines = [header_line(ge_columns)]
    settled, unsettled, failed, results_dirs = 0, 0, [], []
    for value, status, moments, path, run in gathered:
        if run is None:
            moment_lines.append(placeholder_row(status, value, moments_columns))
            failed.append(value)
            print(f"  {value}: no results ({status})")
            continue
        moment_lines += [f"{status},{line}" for line in moments.in_layout(level)]
        path_lines += path.in_layout(level)
        results_dirs.append(os.path.join(out, value))
        if status == "0":
            settled += 1
            continue
        if status == "2":
            unsettled += 1
        else:
            failed.append(value)
        print(f"  {value}: status {status}, {ended_text(run['ended'], run['nan_iteration'])}, "
              f"{run['iterations']} iterations")
    moments_path = os.path.join(out, "sweep_moments.csv")
    write_replacing(moments_path, moment_lines)
    write_replacing(os.path.join(out, "sweep_ge_path.csv"), path_lines)
    print(f"Gathered {len(values)} runs into {moments_path}: {settled} settled, {unsettled} not an equilibrium, "
          f"{len(failed)} failed or without results" + (f" ({' '.join(failed)})" if failed else "") + ".")
    figures = True
    if results_dirs:
        figures = plot_results.main([*results_dirs, "--out", os.path.join(out, "figures")]) == 0
        if figures:
            print(f"Figures in {os.path.join(out, 'figures')}/.")
        else:
            print(f"{PROGRAM}: the plotting tool failed; the tables are written", file=sys.stderr)
    return settled, unsettled, failed, figures


def main(argv):
    job = argv[1:] and argv[-1] == "--job"
    arguments = argv[1:-1] if job else argv[1:]
    if len(arguments) != 1:
        print("usage: scripts/sweep_gather.py DIR [--job]", file=sys.stderr)
        return EXIT_USAGE
    out = arguments[0]
    values = sweep_values(out)
    if values is None:
        print(f"{PROGRAM}: {out} holds no sweep (no sweep_values and sweep_options written by scripts/sweep.sh)",
              file=sys.stderr)
        return EXIT_USAGE
    try:
        _, unsettled, failed, figures = gather(out, values)
    except ResultsError as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 1
    if job:
        return 0 if figures else 1
    if failed or not figures:
        return 1
    return 2 if unsettled else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
