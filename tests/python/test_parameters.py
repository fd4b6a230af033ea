"""household.Parameters: every parameter by name, checked by the parameter file's reader."""
import copy
import os
import pickle
import stat

import numpy as np
import pytest

import household
from conftest import program_line, run_model


def test_defaults_are_the_programs_written_parameters(tmp_path):
    status, _, _ = run_model(tmp_path, "--write-parameters", "defaults.toml")
    assert status == 0
    p = household.defaults()
    p.to_toml(tmp_path / "module.toml")
    assert (tmp_path / "module.toml").read_bytes() == (tmp_path / "defaults.toml").read_bytes()
    assert list(p.to_dict()) == household.parameter_names() == list(p)
    assert household.Parameters.from_toml(tmp_path / "defaults.toml") == p
    assert len(household.parameter_table()) == len(p)


def test_values_read_and_set_by_name_as_the_program_sets_them(tmp_path):
    p = household.defaults()
    p["preferences.discount_factor"] = 0.8
    p["business.entry_cost_incorp"] = 40000  # an integer where a float belongs
    p["retirement.survival"] = np.array([0.9] * 5 + [0.5, 0.3, 0])
    p["simulation.population"] = np.int64(600)
    # A float parameter holds the float: read back widened, as the file's reader keeps it.
    assert p["preferences.discount_factor"] == float(np.float32(0.8))
    assert p["retirement.survival"][5] == float(np.float32(0.5))
    assert p["simulation.population"] == 600 and isinstance(p["simulation.population"], int)
    # The same set as the program's --set makes it: the results' parameter hash and file agree.
    settings = ["--set", "preferences.discount_factor=0.8", "--set", "business.entry_cost_incorp=40000",
                "--set", "retirement.survival=[0.9,0.9,0.9,0.9,0.9,0.5,0.3,0]", "--set", "simulation.population=600"]
    status, _, _ = run_model(tmp_path, *settings, "--write-parameters", "set.toml")
    assert status == 0
    assert p == household.Parameters.from_toml(tmp_path / "set.toml")
    assert p.toml() == (tmp_path / "set.toml").read_text()
    assert p.hash != household.defaults().hash
    assert "4 changed from the defaults" in repr(p)
    # Copies, pickles and dicts are the same set.
    assert copy.deepcopy(p) == p == pickle.loads(pickle.dumps(p)) == household.Parameters(p.to_dict())


# A bad value and the --set the program refuses in the same words.
BAD_VALUES = [
    ("preferences.patience", 0.8, "preferences.patience=0.8"),
    ("preferences.discount_factor", "high", 'preferences.discount_factor="high"'),
    ("preferences.discount_factor", True, "preferences.discount_factor=true"),
    ("preferences.discount_factor", 1.2, "preferences.discount_factor=1.2"),
    ("preferences.discount_factor", float("nan"), "preferences.discount_factor=nan"),
    ("preferences.discount_factor", [0.9], "preferences.discount_factor=[0.9]"),
    ("retirement.survival", 0.9, "retirement.survival=0.9"),
    ("retirement.survival", [0.9, 0.9], "retirement.survival=[0.9,0.9]"),
    ("retirement.survival", [0.9] * 7 + [-1], "retirement.survival=[0.9,0.9,0.9,0.9,0.9,0.9,0.9,-1]"),
    ("simulation.population", 0, "simulation.population=0"),
    ("simulation.population", 600.5, "simulation.population=600.5"),
    ("business.entry_cost_incorp", 1e300, "business.entry_cost_incorp=1e300"),
]


@pytest.mark.parametrize("name, value, setting", BAD_VALUES, ids=[s for _, _, s in BAD_VALUES])
def test_bad_value_raises_the_loaders_line_and_changes_nothing(tmp_path, name, value, setting):
    status, _, stderr = run_model(tmp_path, "--set", setting, "--write-parameters", "x.toml")
    assert status == 64
    line = program_line(stderr)
    prefix = "--set " + setting + ": "
    assert line.startswith(prefix)
    p = household.defaults()
    with pytest.raises(ValueError) as raised:
        p[name] = value
    assert str(raised.value) == name + ": " + line[len(prefix):]
    assert p == household.defaults()


def test_update_sets_all_or_nothing():
    p = household.defaults()
    with pytest.raises(ValueError, match="simulation.population: must be"):
        p.update({"preferences.discount_factor": 0.8, "simulation.population": -1})
    assert p == household.defaults()
    with pytest.raises(KeyError, match="unknown parameter"):
        p["preferences.patience"]
    with pytest.raises(TypeError):
        p["preferences.discount_factor"] = None


def test_from_toml_raises_the_programs_line(tmp_path, monkeypatch):
    (tmp_path / "changed.toml").write_text('[preferences]\ndiscount_factor = "high"\n')
    status, _, stderr = run_model(tmp_path, "--parameters", "changed.toml", "--write-parameters", "x.toml")
    assert status == 64
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as raised:
        household.Parameters.from_toml("changed.toml")
    assert str(raised.value) == program_line(stderr)


def test_to_toml_replaces_a_link_and_refuses_what_is_not_a_file(tmp_path):
    target = tmp_path / "elsewhere.toml"
    target.write_text("kept\n")
    (tmp_path / "link.toml").symlink_to(target)
    household.defaults().to_toml(tmp_path / "link.toml")
    assert target.read_text() == "kept\n" and not (tmp_path / "link.toml").is_symlink()
    os.mkfifo(tmp_path / "fifo.toml")
    with pytest.raises(OSError):
        household.defaults().to_toml(tmp_path / "fifo.toml")
    assert stat.S_ISFIFO(os.lstat(tmp_path / "fifo.toml").st_mode)
    assert sorted(os.listdir(tmp_path)) == ["elsewhere.toml", "fifo.toml", "link.toml"]
