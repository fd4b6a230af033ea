"""Writing the outputs: each under a temporary name in FIGDIR, renamed once all are
complete; a signal removes the temporary files before the tool dies of it."""
import contextlib
import os
import secrets
import signal
import stat
import sys
import warnings

from results_files import ResultsError

STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class Stopped(BaseException):
    """A stop signal arrived; raised where the tool was, so every `finally` runs."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


@contextlib.contextmanager
def stopped_by_signals():
    """Turns the stop signals into Stopped; a second signal during the clean-up is ignored."""
    def stop(signum, _frame):
        for other in STOP_SIGNALS:
            signal.signal(other, signal.SIG_IGN)
        raise Stopped(signum)
    previous = {signum: signal.signal(signum, stop) for signum in STOP_SIGNALS}
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)


def die_of(signum):
    """Ends the process by the signal itself, so its parent sees how it ended."""
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


def check_outputs(out_dir, names):
    """Before anything is drawn: FIGDIR is a directory or can be made, and no output name
    holds anything but a regular file or a link (which the rename replaces)."""
    if os.path.lexists(out_dir) and not os.path.isdir(out_dir):
        raise ResultsError(f"{out_dir}: exists and is not a directory")
    for name in names:
        path = os.path.join(out_dir, name)
        try:
            mode = os.lstat(path).st_mode
        except FileNotFoundError:
            continue
        except OSError as error:
            raise ResultsError(f"{path}: {error.strerror}") from None
        if not (stat.S_ISREG(mode) or stat.S_ISLNK(mode)):
            raise ResultsError(f"{path}: exists and is not a regular file, so it is left alone")


def write_outputs(out_dir, writers):
    """Each output under a temporary name in out_dir, renamed once all are complete."""
    try:
        os.makedirs(out_dir, exist_ok=True)
    except OSError as error:
        raise ResultsError(f"{out_dir}: cannot create the directory: {error.strerror}") from None
    temporary = {}
    try:
        for name, write in writers.items():
            path = os.path.join(out_dir, f".{name}.{os.getpid()}.{secrets.token_hex(4)}.tmp")
            try:
                with open(path, "xb") as file:
                    temporary[name] = path
                    write(file)
            except OSError as error:
                raise ResultsError(f"{os.path.join(out_dir, name)}: cannot be written: "
                                   f"{error.strerror}") from None
        for name, path in list(temporary.items()):
            try:
                os.replace(path, os.path.join(out_dir, name))
            except OSError as error:
                raise ResultsError(f"{os.path.join(out_dir, name)}: cannot be renamed into place: "
                                   f"{error.strerror}") from None
            del temporary[name]
    finally:
        for path in temporary.values():
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)


def one_line(text):
    """TEXT on one line: its line ends and other control characters written out."""
    return "".join(c if c.isprintable() else c.encode("unicode_escape").decode("ascii") for c in str(text))


def report_warnings(program, caught):
    """What matplotlib or NumPy warned of while drawing, each distinct text once, as the
    tool's own line rather than the library's several."""
    seen = set()
    for warning in caught:
        text = one_line(warning.message)
        if text in seen:
            continue
        seen.add(text)
        print(f"{program}: warning: {text}", file=sys.stderr)


def run_tool(program, out_dir, names, make_writers):
    """A drawing tool's run: make_writers() reads the input and returns the writers of the
    outputs `names`, which are checked, then written into out_dir, all under the stop
    signals. Returns 0, or 1 with one line on standard error for input that cannot be
    drawn or a write failure; a stop signal ends the process by that signal. A library's
    warning is the tool's own line (report_warnings)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            with stopped_by_signals():
                writers = make_writers()
                check_outputs(out_dir, names)
                write_outputs(out_dir, writers)
        except ResultsError as error:
            report_warnings(program, caught)
            print(f"{program}: {one_line(error)}", file=sys.stderr)
            return 1
        except Stopped as stop:
            die_of(stop.signum)
    report_warnings(program, caught)
    return 0
