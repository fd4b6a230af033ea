"""The recipe of the documentation's figures (scripts/doc_figures.sh) writes into the
folder it is given and nowhere else, refuses a folder that holds files unless asked to
replace them, and replaces a link instead of writing through it."""
import hashlib
import os
import subprocess

import pytest

from conftest import REPO

RECIPE = os.path.join(REPO, "scripts", "doc_figures.sh")
WRITTEN = sorted(["career_transitions.png", "equilibrium_path.png", "moments.md", "moments_by_subsidy.png",
                  "prices_by_subsidy.png", "estimation_example/fit_by_moment.png",
                  "estimation_example/objective_by_evaluation.png", "estimation_example/parameter_paths.png",
                  "people/career_shares_by_age.png", "people/life_cycle_profiles.png", "people/saving_policy.png",
                  "people/sweep21_life_cycle_profiles.png", "people/wealth_lorenz.png",
                  "settled/equilibrium_path.png"])


def recipe(out, *extra):
    """The recipe on a sweep of two values and runs of two iterations."""
    return subprocess.run(["bash", RECIPE, "--out", str(out), "--model", os.environ["HOUSEHOLD_MODEL"], "--values",
                           "0.5,0.6", "--max-iterations", "2", "--cores", "2", *extra],
                          capture_output=True, text=True, timeout=600)


def files_in(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def docs_state():
    """Every file of docs/ with its contents' hash."""
    docs = os.path.join(REPO, "docs")
    state = {}
    for name in files_in(docs):
        with open(os.path.join(docs, name), "rb") as file:
            state[name] = hashlib.sha256(file.read()).hexdigest()
    return state


def test_the_recipe_writes_the_figures_in_the_folder_given_and_nowhere_else(tmp_path):
    before = docs_state()
    out = tmp_path / "figures"
    result = recipe(out)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("revision ") and " cores, load average " in result.stdout.splitlines()[0]
    assert files_in(out) == WRITTEN  # and its work folder removed
    assert docs_state() == before
    # Asked to replace: a link among the names is replaced, its target untouched.
    target = tmp_path / "not_the_recipes.png"
    target.write_bytes(b"not the recipe's")
    os.remove(out / "people" / "wealth_lorenz.png")
    os.symlink(target, out / "people" / "wealth_lorenz.png")
    result = recipe(out, "--replace")
    assert result.returncode == 0, result.stderr
    assert not os.path.islink(out / "people" / "wealth_lorenz.png") and target.read_bytes() == b"not the recipe's"
    assert files_in(out) == WRITTEN


@pytest.mark.parametrize("make, arguments, message", [
    (lambda out: (out / "notes.txt").write_text("mine"), (),
     "holds files: give a new or empty folder, or --replace to replace the figures in it"),
    (lambda out: os.symlink(out.parent, out / "people"), ("--replace",), "people is a link"),
    (lambda out: None, ("--max-iterations", "0"), "--max-iterations 0 is not a whole number >= 1"),
])
def test_a_folder_that_holds_files_or_links_is_refused_before_anything_runs(make, arguments, message, tmp_path):
    out = tmp_path / "figures"
    out.mkdir()
    make(out)
    before = files_in(tmp_path)
    result = recipe(out, *arguments)
    assert (result.returncode, result.stdout) == (64, "")
    assert message in result.stderr
    assert files_in(tmp_path) == before


def test_without_a_folder_the_recipe_writes_nothing():
    result = subprocess.run(["bash", RECIPE], capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stdout) == (64, "")
    assert "--out DIR is needed" in result.stderr


def test_a_name_holding_no_regular_file_is_left_alone(tmp_path):
    out = tmp_path / "figures"
    out.mkdir()
    os.mkfifo(out / "moments.md")
    result = recipe(out, "--replace")
    assert (result.returncode, result.stdout) == (1, "")  # before anything runs
    assert result.stderr == f"doc_figures.sh: {out}/moments.md exists and is not a regular file, so it is left alone\n"
    assert os.listdir(out) == ["moments.md"] and not os.path.isfile(out / "moments.md")
