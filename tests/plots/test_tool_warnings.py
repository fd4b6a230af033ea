"""What the libraries warn of while a drawing tool runs reaches standard error as the
tool's own lines, each distinct text once and on one line, not as the library's."""
import warnings

import numpy

from plotting.outputs import run_tool


def test_library_warnings_become_the_tools_own_lines(tmp_path, capsys):
    def make_writers():
        for _ in range(3):
            numpy.float64(1.0) / numpy.float64(0.0)  # NumPy's RuntimeWarning, every time
        warnings.warn("two\nlines")
        return {"a.txt": lambda file: file.write(b"drawn\n")}

    assert run_tool("tool.py", tmp_path / "figures", ["a.txt"], make_writers) == 0
    lines = capsys.readouterr().err.splitlines()
    assert lines == ["tool.py: warning: divide by zero encountered in scalar divide",
                     "tool.py: warning: two\\nlines"]
    assert (tmp_path / "figures" / "a.txt").read_bytes() == b"drawn\n"
