#!/usr/bin/python3
"""Makes the tutorial notebook from the tutorial script, so that the two are one text.

    /usr/bin/python3 scripts/tutorial_notebook.py docs/python_tutorial.py docs/python_tutorial.ipynb

A line "# %%" starts a code cell and "# %% [markdown]" a text cell, whose lines lose
their "# ". The notebook is written without outputs and with numbered cell ids, so
the same script always makes the same file.
"""
import sys

import nbformat


def cells_of(script):
    cells, kind, lines = [], None, []
    for line in script.splitlines():
        if line.startswith("# %%"):
            if kind is not None:
                cells.append((kind, lines))
            kind, lines = ("markdown" if "[markdown]" in line else "code"), []
            continue
        lines.append(line[2:] if kind == "markdown" and line.startswith("# ") else
                     "" if kind == "markdown" and line == "#" else line)
    if kind is not None:
        cells.append((kind, lines))
    return [(kind, "\n".join(lines).strip("\n")) for kind, lines in cells]


def notebook_of(script):
    notebook = nbformat.v4.new_notebook()
    notebook.metadata = {"kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"},
                         "language_info": {"name": "python"}}
    for number, (kind, source) in enumerate(cells_of(script)):
        cell = nbformat.v4.new_markdown_cell(source) if kind == "markdown" else nbformat.v4.new_code_cell(source)
        cell.id = f"cell-{number}"
        notebook.cells.append(cell)
    return nbformat.writes(notebook) + "\n"


def main(arguments):
    if len(arguments) != 2:
        print("usage: tutorial_notebook.py SCRIPT NOTEBOOK", file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as script:
        text = notebook_of(script.read())
    with open(arguments[1], "w", encoding="utf-8") as notebook:
        notebook.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
