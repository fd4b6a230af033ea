"""The doc test's runner (page_commands.py) on small pages of its own: a page passes only
when every block does what its marker says, and fails on what would let a page drift."""
import os
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_commands  # noqa: E402


def run(tmp_path, text):
    page = tmp_path / "page.md"
    page.write_text(text)
    work = tempfile.mkdtemp(dir=tmp_path)
    try:
        return page_commands.run_page(str(page), str(tmp_path / "no_build"), str(work))
    except page_commands.PageError as error:
        return str(error)


SHELL = "<!-- doc-test{options} -->\n```sh\n{command}\n```\n"


@pytest.mark.parametrize("page, failures", [
    (SHELL.format(options="", command="true"), 0),
    (SHELL.format(options="", command="exit 3"), 1),
    (SHELL.format(options=" status=3", command="exit 3"), 0),
    (SHELL.format(options=" status=2", command="exit 3"), 1),
    # errexit and pipefail: a failing command inside a block or a pipeline fails it.
    (SHELL.format(options="", command="false\ntrue"), 1),
    (SHELL.format(options="", command="false | cat"), 1),
    # What a block prints must stand in the page as it is.
    (SHELL.format(options=" stdout-in-page", command="echo 'a line'") + "\na line\n", 0),
    (SHELL.format(options=" stdout-in-page", command="echo 'another line'") + "\na line\n", 1),
    # The state of one block carries into the next: its variables and its folder.
    (SHELL.format(options="", command="export KEPT=1; mkdir inner; cd inner")
     + SHELL.format(options="", command='test "$KEPT" = 1 && test "$(basename "$PWD")" = inner'), 0),
    # The small configuration replaces its text, and the file a page asks for is written.
    (SHELL.format(options=' replace="exit 3" with="exit 0"', command="exit 3"), 0),
    ("<!-- doc-test file=asked.toml -->\n```toml\nkey = 1\n```\n"
     + SHELL.format(options="", command="grep -q 'key = 1' asked.toml"), 0),
    ("<!-- doc-test -->\n```python\nx = 2\n```\n<!-- doc-test -->\n```python\nassert x == 2\n```\n", 0),
    ("<!-- doc-test -->\n```python\nraise SystemExit(1)\n```\n", 1),
    (SHELL.format(options=' skip="not here"', command="exit 3"), 0),
])
def test_a_page_passes_only_when_every_block_does_what_its_marker_says(page, failures, tmp_path):
    assert run(tmp_path, page) == failures


@pytest.mark.parametrize("page, problem", [
    ("```sh\ntrue\n```\n", "commands without a doc-test marker"),
    ("```python\npass\n```\n", "commands without a doc-test marker"),
    (SHELL.format(options=' replace="gone" with="x"', command="true"), "replace='gone' is not in the block"),
    ("<!-- doc-test -->\nsome text\n```sh\ntrue\n```\n", "not followed by a fenced block"),
    ("<!-- doc-test colour=red -->\n```sh\ntrue\n```\n", "unknown option 'colour'"),
    ("<!-- doc-test -->\n```text\nplain\n```\n", "cannot be run"),
])
def test_what_would_let_a_page_drift_is_refused(page, problem, tmp_path):
    assert problem in run(tmp_path, page)


def test_a_column_the_reference_does_not_name_fails_the_page(tmp_path):
    page = SHELL.format(options="", command="printf 'agg_labour,not_a_documented_column\\n' > out.csv")
    assert run(tmp_path, page) == 1
    page = SHELL.format(options="", command="printf 'agg_labour,share_incorp\\n' > out.csv")
    assert run(tmp_path, page) == 0


def test_the_suites_programs_stand_in_for_the_build_scripts(tmp_path):
    text = page_commands.with_programs("scripts/build.sh\nscripts/run_model.sh --subsidies 0.7\n"
                                       "scripts/sweep.sh --values 0.5 --out s\nscripts/sweep.sh --gather s\n",
                                       "/w")
    lines = text.splitlines()
    assert lines[0].startswith("test -x build/household_model") and "is not run" in lines[0]
    assert lines[1] == "build/household_model --subsidies 0.7"
    assert lines[2] == "scripts/sweep.sh --model /w/build/household_model --values 0.5 --out s"
    assert lines[3] == "scripts/sweep.sh --gather s"
