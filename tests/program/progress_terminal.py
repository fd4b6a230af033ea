"""The progress line of the built program on a real pseudo-terminal.

    /usr/bin/python3 progress_terminal.py PROGRAM

Standard error on a terminal gets the line rewritten in place and a newline at each
run's end; standard output, the report and the program's own lines on standard error
are the same with the line as without it, on a terminal or not.
"""
import os
import pty
import subprocess
import sys
import tempfile

ARGS = ["--subsidies", "0.7,0.9", "--max-iterations", "1", "--threads", "2"]
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def run(program, directory, name, extra, stderr_on_terminal):
    """Runs the program in DIRECTORY; returns its status, standard output, report and standard error."""
    report = os.path.join(directory, name + ".txt")
    command = [program] + ARGS + extra + ["--report", report]
    with open(os.path.join(directory, name + ".out"), "wb+") as out:
        if stderr_on_terminal:
            master, slave = pty.openpty()
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=slave, cwd=directory)
            os.close(slave)
            err = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's other end closed: the program ended
                    break
                if not chunk:
                    break
                err += chunk
            os.close(master)
            status = process.wait()
            err = err.replace(b"\r\n", b"\n")  # the terminal's own newline translation
        else:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE, cwd=directory)
            status, err = done.returncode, done.stderr
        out.seek(0)
        output = out.read()
    with open(report, "rb") as file:
        return status, output, file.read(), err.decode()


def screen(text):
    """What a terminal shows: a carriage return goes back to the line's start."""
    lines = [""]
    column = 0
    for c in text:
        if c == "\n":
            lines.append("")
            column = 0
        elif c == "\r":
            column = 0
        else:
            line = lines[-1]
            lines[-1] = line[:column] + c + line[column + 1:]
            column += 1
    lines = [line.rstrip(" ") for line in lines]
    return lines[:-1] if lines and lines[-1] == "" else lines


def main(program):
    with tempfile.TemporaryDirectory() as directory:
        plain = run(program, directory, "plain", [], False)
        asked = run(program, directory, "asked", ["--progress"], False)
        terminal = run(program, directory, "terminal", [], True)
        refused = run(program, directory, "refused", ["--no-progress"], True)
    status, out, report, err = plain
    if status != 2 or "stopped at the cap of 1 iterations" not in err:
        fail(f"the runs at a cap of 1 end with status 2 and say so: {status} {err!r}")
    if "run 1 of 2" in err:
        fail("a progress line on standard error that is not a terminal, unasked")
    for name, (other_status, other_out, other_report, _) in (("--progress", asked), ("a terminal", terminal),
                                                             ("--no-progress", refused)):
        if (other_status, other_out, other_report) != (status, out, report):
            fail(f"status, standard output or report differ with {name}")

    asked_lines = asked[3].splitlines()
    if [line for line in asked_lines if not line.startswith("run ")] != err.splitlines():
        fail("--progress changes the program's own lines on standard error")
    if not [line for line in asked_lines if line.startswith("run 2 of 2, subsidy 0.9, iteration 1: |W2-W| ")]:
        fail(f"no iteration line with --progress: {asked[3]!r}")

    shown = terminal[3]
    if "\rrun 1 of 2, subsidy 0.7, iteration 1: |W2-W| " not in shown:
        fail(f"no line rewritten in place on the terminal: {shown!r}")
    expected = []
    for line in err.splitlines():  # each run's end line after its own line on standard error
        expected.append(line)
        subsidy = "0.7" if "subsidy 0.7 " in line else "0.9"
        run_number = 1 if subsidy == "0.7" else 2
        expected.append(f"run {run_number} of 2, subsidy {subsidy}: not an equilibrium (iteration-cap) after 1 iteration, ")
    got = screen(shown)
    if len(got) != len(expected) or any(not g.startswith(e) for g, e in zip(got, expected)):
        fail(f"the terminal shows {got!r}, expected lines starting {expected!r}")
    if refused[3] != err:
        fail(f"--no-progress on a terminal: {refused[3]!r} instead of {err!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
