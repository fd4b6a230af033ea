"""The tutorial: the notebook is the script's text, and it runs as a reader runs it,
cell by cell in a Jupyter kernel of Debian's python3 (nbclient)."""
import os
import sys

import nbclient
import nbformat

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "scripts"))

from tutorial_notebook import notebook_of  # noqa: E402

SCRIPT = os.path.join(REPO, "docs", "python_tutorial.py")
NOTEBOOK = os.path.join(REPO, "docs", "python_tutorial.ipynb")


def test_the_notebook_is_made_from_the_script():
    with open(SCRIPT, encoding="utf-8") as script, open(NOTEBOOK, encoding="utf-8") as notebook:
        assert notebook.read() == notebook_of(script.read())


def test_the_notebook_runs(tmp_path):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    nbclient.NotebookClient(notebook, timeout=1200, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = {cell.id: cell.outputs for cell in notebook.cells if cell.cell_type == "code"}
    text = "".join(output.get("text", "") for cell in outputs.values() for output in cell)
    assert "settled after 9 iterations" in text
    assert "productivity_incorp" in text and "runs: share_incorp off its target" in text
    assert "household.Experiment(3 economies, status 0)" in text and "cev_reoptimised_percent" in text
    assert any("image/png" in output.get("data", {}) for cell in outputs.values() for output in cell)
    assert (tmp_path / "python_tutorial_loop.png").stat().st_size > 0
    nbformat.write(notebook, str(tmp_path / "python_tutorial.executed.ipynb"))
