"""Names of runs by what differs between them: the subsidy, the options, the start and
the parameters that differ (read from each directory's parameters.toml), never the
parameter hash. What all drawn runs share is said once, in the figure's title."""
import os
import tomllib

from plotting.labels import list_text, number_text
from results_files import DEFAULT_PARAMETERS, MODEL_START, ResultsError, read_lines

# Parameters named in a run's name, at most; more are counted.
MOST_PARAMETERS = 3


def damping_text(run):
    return "adaptive damping" if run["damping_rule"] == "auto" else f"damping {number_text(run['damping'])}"


def method_text(run):
    return "accelerated update" if run["equilibrium"] == "anderson" else f"{run['equilibrium']} update"


def start_text(run):
    return "start " + "/".join(number_text(run[name]) for name in ("start_wage", "start_interest_rate",
                                                                     "start_tax_rate"))


MODEL_START_TEXT = "start " + "/".join(number_text(price) for price in MODEL_START)
# What can tell runs apart, in the order of a name; each gives a run's text.
DESCRIPTORS = {
    "subsidy": lambda run: f"subsidy {number_text(run['subsidy'])}",
    "owner_capital": lambda run: f"owner capital {run['owner_capital']}",
    "damping": damping_text,
    "max_iterations": lambda run: f"iteration cap {run['max_iterations']}",
    "equilibrium": method_text,
    "start": start_text,
}
# What sets the runs drawn in one line style apart (plotting.runs.OPTION_COLUMNS).
GROUP_DESCRIPTORS = ["owner_capital", "damping", "max_iterations", "equilibrium", "parameters"]


def flat_parameters(table, prefix=""):
    """A parameter file's values by their dotted name (section.key)."""
    flat = {}
    for key, value in table.items():
        if isinstance(value, dict):
            flat.update(flat_parameters(value, f"{prefix}{key}."))
        else:
            flat[prefix + key] = value
    return flat


def read_parameter_set(directory):
    """The values of directory/parameters.toml by dotted name, or None when it cannot be read."""
    path = os.path.join(directory, "parameters.toml")
    try:
        return flat_parameters(tomllib.loads("\n".join(read_lines(path))))
    except (ResultsError, tomllib.TOMLDecodeError):
        return None


def value_text(value):
    if isinstance(value, float):
        return number_text(value)
    if isinstance(value, list):
        shown = [value_text(item) for item in value]
        return "[" + (", ".join(shown) if len(shown) <= 4 else ", ".join(shown[:3]) + ", ...") + "]"
    return str(value)


def parameter_texts(runs):
    """Per parameter hash, the text of its parameter set: the parameters in which the
    drawn sets differ, with their values (numbered sets where a file is missing); or,
    when the runs share one set, whether it is the defaults."""
    hashes = list(dict.fromkeys(runs["parameters"]))
    if len(hashes) == 1:
        only = hashes[0]
        return {only: "default parameters" if only == DEFAULT_PARAMETERS else "parameters other than the defaults"}
    values = {}
    for code in hashes:
        directories = runs[runs["parameters"] == code]["directory"]
        values[code] = next(filter(None, map(read_parameter_set, directories)), None)
    names = sorted({name for v in values.values() if v is not None for name in v})
    differ = [name for name in names if len({repr(v.get(name)) for v in values.values() if v is not None}) > 1]
    if any(v is None for v in values.values()) or not differ:
        return {code: f"parameter set {number}" + (" (no parameters.toml)" if values[code] is None else "")
                for number, code in enumerate(hashes, start=1)}
    return {code: list_text([f"{name} {value_text(values[code].get(name, 'not set'))}" for name in differ],
                            MOST_PARAMETERS)
            for code in hashes}


def run_texts(runs):
    """Per run (in order) its text for each descriptor, the parameters' among them."""
    parameters = parameter_texts(runs)
    texts = []
    for _, run in runs.iterrows():
        mine = {name: describe(run) for name, describe in DESCRIPTORS.items()}
        mine["parameters"] = parameters[run["parameters"]]
        texts.append(mine)
    return texts


def differing(texts, names):
    return [name for name in names if len({t[name] for t in texts}) > 1]


def name_runs(runs):
    """Adds to the runs (with `group`) `run_name`, what tells each run apart from the others
    drawn (its subsidy when nothing does), and `group_label`, what tells its option set
    apart from the other sets ("" for a single set); returns what all runs share, as a text.
    The start tells runs apart only where all else is the same: a sweep started from each
    neighbour's prices is named by its subsidies."""
    texts = run_texts(runs)
    names = [name for name in DESCRIPTORS if name != "start"] + ["parameters"]
    apart = differing(texts, names)
    named = [", ".join(t[n] for n in apart) for t in texts]
    if len(set(named)) < len(named):
        apart = differing(texts, names + ["start"])
    runs["run_name"] = [", ".join(t[n] for n in apart) or t["subsidy"] for t in texts]
    group_apart = differing(texts, GROUP_DESCRIPTORS)
    runs["group_label"] = [", ".join(t[n] for n in group_apart) for t in texts]
    shared = [texts[0][n] for n in names if n not in apart]
    if "start" not in apart and len({t["start"] for t in texts}) == 1 and texts[0]["start"] != MODEL_START_TEXT:
        shared.append(texts[0]["start"])
    return ", ".join(shared)
