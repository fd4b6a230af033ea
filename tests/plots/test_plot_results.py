"""The plotting tool on results directories made from the model's files: its files, what
each figure draws (the data its artists hold), its refusals and its clean-up."""
import errno
import math
import os
import signal
import stat
import struct
import subprocess

import pytest

import plot_results
from conftest import (DEFAULT_NAN_ITERATIONS, MOMENT_NAMES, SCENARIOS, SCRIPT, SCRIPTS, START, TOLERANCE,
                      assert_readable, read_csv_rows, write_results)
from plotting.labels import LABELS, ended_text, label
from plotting.table import TABLE_COLUMNS, moments_table
from results_files import DEFAULT_PARAMETERS, MOMENTS

OUTPUTS = sorted(plot_results.OUTPUTS)
KINDS = {column.name: column.kind for column in MOMENTS}
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_END = b"\x00\x00\x00\x00IEND\xaeB`\x82"


def run_tool(*arguments):
    return subprocess.run(["/usr/bin/python3", SCRIPT, *map(str, arguments)],
                          capture_output=True, text=True, timeout=300)


def png_size(path):
    """Width and height from the header of a complete PNG file."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == PNG_SIGNATURE
    length, chunk, width, height = struct.unpack(">I4sII", data[8:24])
    assert (length, chunk) == (13, b"IHDR")
    assert data.endswith(PNG_END)
    return width, height


def markdown_rows(path):
    with open(path, encoding="utf-8") as file:
        table = [line for line in file.read().splitlines() if line.startswith("|")]
    cells = [[cell.strip() for cell in line.strip("|").split("|")] for line in table]
    return [dict(zip(cells[0], row)) for row in cells[2:]]


def same_number(read, value):
    return read == value or (math.isnan(read) and math.isnan(value))


def same_numbers(drawn, values):
    drawn, values = list(map(float, drawn)), list(map(float, values))
    return len(drawn) == len(values) and all(map(same_number, drawn, values))


def finite_or_nan(texts):
    return [float(t) if math.isfinite(float(t)) else math.nan for t in texts]


def drawn_figures(directories):
    ge, runs = plot_results.read_runs(directories)
    return {name: draw() for name, draw in plot_results.figures(ge, runs).items()}, runs


def all_text(figure):
    """Every text of the figure, wrapped lines joined."""
    return " ".join(" ".join(a.get_text().split()) for a in figure.findobj(lambda a: hasattr(a, "get_text")))


def artist(figure, gid):
    found = figure.findobj(lambda a: a.get_gid() == gid)
    assert len(found) == 1, (gid, len(found))
    return found[0]


def lines_of(figure, prefix):
    return {a.get_gid(): a for a in figure.findobj(lambda a: (a.get_gid() or "").startswith(prefix))}


def rows_by_run(directories):
    """Each run's moments row and ge_path rows, as the files hold them."""
    moments, paths = {}, {}
    for directory in directories:
        for row in read_csv_rows(os.path.join(directory, "moments.csv"))[1]:
            moments[row["run_id"]] = row
        for row in read_csv_rows(os.path.join(directory, "ge_path.csv"))[1]:
            paths.setdefault(row["run_id"], []).append(row)
    return moments, paths


def test_the_models_own_files_are_read_and_drawn(model_files, tmp_path):
    result = run_tool(model_files.directory, model_files.method.directory, "--out", tmp_path / "figures")
    assert (result.returncode, result.stderr) == (0, "")
    rows = markdown_rows(tmp_path / "figures" / "moments.md")
    assert [(row[LABELS["subsidy"]], row[LABELS["damping_rule"]]) for row in rows] == [
        ("0.7", "auto"), ("0.7", "fixed"), ("1.0", "fixed")]
    written = model_files.moment_rows + model_files.method.moment_rows
    assert sorted(row[LABELS["welfare"]] for row in rows) == sorted(repr(float(r["welfare"])) for r in written)


@pytest.mark.parametrize("scenario", sorted(SCENARIOS))
def test_writes_every_output_and_the_exact_table(scenario, results_dirs, tmp_path):
    directories, written = results_dirs(scenario)
    out = tmp_path / "figures"
    assert plot_results.main([*directories, "--out", str(out)]) == 0
    assert sorted(os.listdir(out)) == OUTPUTS  # nothing left under a temporary name
    for picture in (name for name in OUTPUTS if name.endswith(".png")):
        width, height = png_size(out / picture)
        assert 500 <= width <= 2500 and 400 <= height <= 2500, (picture, width, height)
    rows = markdown_rows(out / "moments.md")
    assert len(rows) == len(written)
    subsidies = [float(row[LABELS["subsidy"]]) for row in rows]
    assert subsidies == sorted(subsidies)

    def key(cells, name=label):
        """A run's subsidy and options, from a table row (by label) or a moments.csv row (by name)."""
        return (float(cells[name("subsidy")]), cells[name("owner_capital")], float(cells[name("damping")]),
                int(cells[name("max_iterations")]), cells[name("damping_rule")], cells[name("equilibrium")])
    by_run = {key(row): row for row in rows}
    for run in written:
        row = by_run[key(run, name=str)]
        for name in TABLE_COLUMNS:
            if name == "ended":
                assert row[label(name)].startswith(ended_text(run[name])), name
            elif KINDS[name] in ("text", "choice", "hash"):
                assert row[label(name)] == run[name], name
            else:
                assert same_number(float(row[label(name)]), float(run[name])), (run["run_id"], name)


def test_the_iteration_whose_update_stopped_being_a_number_is_the_one_named(results_dirs, tmp_path):
    """The model's standard error names iteration 7 when row 7 of ge_path.csv has an update
    that is not a number; the figure, its legend and the table name the same one."""
    directories, _ = results_dirs("default_runs")
    drawn, runs = drawn_figures(directories)
    path = drawn["equilibrium_path.png"]
    for _, run in runs.iterrows():
        expected = DEFAULT_NAN_ITERATIONS[run["subsidy"]]
        assert list(artist(path, f"end:wage|{run['run_id']}").get_xdata()) == [expected]
        assert f"its update stopped being a number at iteration {expected}" in all_text(path)
    (tmp_path / "moments.md").write_text(moments_table(runs))
    ended = [row[LABELS["ended"]] for row in markdown_rows(tmp_path / "moments.md")]
    assert ended == [f"not an equilibrium (prices not a number), update not a number at iteration {n}"
                     for n in DEFAULT_NAN_ITERATIONS.values()]


def test_price_paths_draw_each_runs_prices_in_force_and_raw_update(results_dirs):
    directories, _ = results_dirs("mixed")
    drawn, runs = drawn_figures(directories)
    _, paths = rows_by_run(directories)
    figure = drawn["equilibrium_path.png"]
    assert len(runs) == 4
    for run_id, rows in paths.items():
        for price in ("wage", "interest_rate", "tax_rate"):
            for column in (price, "updated_" + price):
                line = artist(figure, f"{column}|{run_id}")
                assert list(line.get_xdata()) == [int(row["iteration"]) for row in rows]
                assert same_numbers(line.get_ydata(), finite_or_nan(row[column] for row in rows)), column


def test_many_runs_draw_the_convergence_of_each_run(results_dirs):
    directories, _ = results_dirs("sweep")
    drawn, runs = drawn_figures(directories)
    _, paths = rows_by_run(directories)
    figure = drawn["equilibrium_path.png"]
    assert len(lines_of(figure, "convergence|")) == len(runs) == 21
    for run_id, rows in paths.items():
        largest = [max(abs(float(row["updated_" + p]) - float(row[p])) / tolerance
                       for p, tolerance in zip(("wage", "interest_rate", "tax_rate"), TOLERANCE)) for row in rows]
        line = artist(figure, f"convergence|{run_id}")
        assert list(line.get_xdata()) == list(range(1, len(rows) + 1))
        assert same_numbers(line.get_ydata(), largest)
    assert list(artist(figure, "tolerance").get_ydata()) == [1.0, 1.0]
    assert figure.axes[0].get_yscale() == "log"


def test_each_parameter_set_is_its_own_set_of_runs_with_its_own_tolerances(runs, model_files, tmp_path):
    """Runs of two parameter sets are drawn as two sets, each run's convergence measured
    with the tolerances of its directory's parameters.toml."""
    path = [((18000.0 + 40 * k, 0.33, 0.008), (18030.0 + 40 * k, 0.3301, 0.00805), k == 2) for k in range(3)]
    calibrated = write_results(tmp_path / "calibrated", [runs.run(s, path, "settled", run=i)
                                                         for i, s in enumerate((0.1, 0.2, 0.3), start=1)], model_files)
    changed = write_results(tmp_path / "changed", [runs.run(s, path, "settled", run=i, parameters="00000000000000aa")
                                                   for i, s in enumerate((0.1, 0.2, 0.3), start=1)], model_files)
    with open(os.path.join(changed, "parameters.toml"), "w", encoding="utf-8") as file:
        file.write("[equilibrium]\nwage_tolerance = 60\ntax_tolerance = 1e-5\n")
    drawn, drawn_runs = drawn_figures([calibrated, changed])
    assert sorted(drawn_runs["parameters"].unique()) == ["00000000000000aa", model_files.moment_rows[0]["parameters"]]
    assert drawn_runs["group"].nunique() == 2
    figure = drawn["equilibrium_path.png"]
    for directory, tolerance in ((calibrated, TOLERANCE), (changed, (60.0, TOLERANCE[1], 1e-5))):
        _, paths = rows_by_run([directory])
        for run_id, rows in paths.items():
            largest = [max(abs(float(row["updated_" + p]) - float(row[p])) / t
                           for p, t in zip(("wage", "interest_rate", "tax_rate"), tolerance)) for row in rows]
            assert same_numbers(artist(figure, f"convergence|{run_id}").get_ydata(), largest), run_id
    assert "each run's tolerances" in all_text(figure)


SWEEP_LINES = [
    ("moments_by_subsidy.png", ["share_no_college", "share_college", "share_elite", "share_worker",
                                "share_non_incorp", "share_incorp", "mean_income_college", "mean_income_incorp",
                                "intergenerational_income_slope", "welfare", "income_gini"]),
    ("prices_by_subsidy.png", ["wage", "interest_rate", "tax_rate", "iterations"]),
    ("career_transitions.png", [name for name in MOMENT_NAMES if name.startswith("transition_")]),
]


@pytest.mark.parametrize("name, columns", SWEEP_LINES, ids=[case[0] for case in SWEEP_LINES])
def test_a_sweep_draws_each_column_against_the_subsidy(name, columns, results_dirs):
    directories, _ = results_dirs("sweep")
    drawn, runs = drawn_figures(directories)
    moments, _ = rows_by_run(directories)
    figure = drawn[name]
    for key, members in runs.groupby("group_key"):
        rows = [moments[run_id] for run_id in members["run_id"]]
        for column in columns:
            line = artist(figure, f"{column}|{key}")
            assert same_numbers(line.get_xdata(), [float(row["subsidy"]) for row in rows])
            assert same_numbers(line.get_ydata(), finite_or_nan(row[column] for row in rows)), column
            settled = artist(figure, f"{column}|{key}|settled")
            assert same_numbers(settled.get_xdata(), [float(r["subsidy"]) for r in rows if r["ended"] == "settled"])


# What each share is called where it is drawn, whatever the tool's own labels say.
SHARE_NAMES = {"share_no_college": "no college", "share_college": "college", "share_elite": "elite college",
               "share_worker": "worker", "share_non_incorp": "unincorporated business",
               "share_incorp": "incorporated business"}


def test_each_share_is_named_where_it_is_drawn(results_dirs):
    """The legend entry of a line's colour, and the tick under a bar, name its column."""
    directories, _ = results_dirs("sweep")
    drawn, runs = drawn_figures(directories)
    figure = drawn["moments_by_subsidy.png"]
    key = runs["group_key"].iloc[0]
    for axes in figure.axes:
        legend = axes.get_legend()
        if legend is None:
            continue
        named = {tuple(h.get_color()): t.get_text() for h, t in zip(legend.legendHandles, legend.get_texts())}
        for line in axes.get_lines():
            column = (line.get_gid() or "").removeprefix("stacked:")
            if column.removesuffix(f"|{key}") in SHARE_NAMES and column.endswith(f"|{key}"):
                assert named[tuple(line.get_color())].lower() == SHARE_NAMES[column.split("|")[0]], column
    directories, _ = results_dirs("settled_example")
    drawn, runs = drawn_figures(directories)
    for axes in drawn["moments_by_subsidy.png"].axes:
        ticks = {round(t.get_position()[0]): " ".join(t.get_text().split()) for t in axes.get_xticklabels()}
        for bar in axes.patches:
            column = (bar.get_gid() or "").split("|")[0]
            if column in SHARE_NAMES:
                assert ticks[round(bar.get_x() + bar.get_width() / 2)] == SHARE_NAMES[column], column


def test_a_sweep_stacks_the_education_shares(results_dirs):
    directories, _ = results_dirs("sweep")
    drawn, runs = drawn_figures(directories)
    moments, _ = rows_by_run(directories)
    figure = drawn["moments_by_subsidy.png"]
    for key, members in runs.groupby("group_key"):
        rows = [moments[run_id] for run_id in members["run_id"]]
        total = [0.0] * len(rows)
        for column in ("share_no_college", "share_college", "share_elite"):
            total = [t + float(row[column]) for t, row in zip(total, rows)]
            assert same_numbers(artist(figure, f"stacked:{column}|{key}").get_ydata(), total), column


def test_one_subsidy_draws_bars_with_their_numbers_and_transition_maps(results_dirs):
    directories, _ = results_dirs("settled_example")
    drawn, runs = drawn_figures(directories)
    moments, _ = rows_by_run(directories)
    (run_id, row), = moments.items()
    bars = drawn["moments_by_subsidy.png"]
    for column in ["share_no_college", "share_college", "share_elite", "share_worker", "share_non_incorp",
                   "share_incorp", "mean_income_elite", "mean_income_worker"]:
        assert artist(bars, f"{column}|{run_id}").get_height() == float(row[column]), column
    numbers = [(bars, name) for name in ("mean_income_college", "share_incorp", "intergenerational_income_slope",
                                         "welfare", "income_gini")]
    numbers += [(drawn["prices_by_subsidy.png"], name) for name in ("wage", "interest_rate", "tax_rate", "iterations")]
    for figure, column in numbers:
        number = artist(figure, f"number:{column}|{run_id}").get_text()
        value = float(number.split()[0].replace(",", ""))  # the number before its unit or run
        assert math.isclose(value, float(row[column]), rel_tol=1e-3), (column, number)
    image = artist(drawn["career_transitions.png"], f"transitions|{run_id}").get_array()
    careers = ["worker", "non_incorp", "incorp"]
    assert [[float(v) for v in r] for r in image] == [
        [float(row[f"transition_{a}_to_{b}"]) for b in careers] for a in careers]


def test_values_that_cannot_be_drawn_are_named_under_the_panels(results_dirs):
    directories, _ = results_dirs("default_runs")
    drawn, _ = drawn_figures(directories)
    text = all_text(drawn["moments_by_subsidy.png"])
    assert "intergenerational income slope in 4 runs" in text
    assert "income gini in 4 runs (subsidy 0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999)" in text


def test_hundreds_of_runs_keep_the_figures_and_their_texts_small(runs, model_files, tmp_path):
    """Legends and notes name runs by count and a few subsidies, so nothing grows with them."""
    made = [runs.capped_run(k / 600, run=k + 1) if k % 3 else runs.settled_run(k / 600, run=k + 1)
            for k in range(600)]
    for run in made[::2]:
        for row in run["ge_path"][-1:]:
            row["updated_wage"] = "nan"
        run["moments"]["welfare"] = "nan"
    drawn, _ = drawn_figures([write_results(tmp_path / "results", made, model_files)])
    for name, figure in drawn.items():
        width, height = figure.get_size_inches()
        assert width <= 16 and height <= 16, name
        assert_readable(figure, name)
        longest = max(t.get_text().count("\n") + 1 for t in figure.findobj(lambda a: hasattr(a, "get_text")))
        assert longest <= 20, name


def test_a_cycle_and_the_methods_are_named_in_the_table(results_dirs, tmp_path):
    directories, _ = results_dirs("methods")
    assert plot_results.main([*directories, "--out", str(tmp_path / "figures")]) == 0
    rows = markdown_rows(tmp_path / "figures" / "moments.md")
    assert [(row[LABELS["damping_rule"]], row[LABELS["equilibrium"]], row[LABELS["ended"]]) for row in rows] == [
        ("fixed", "damped", "not an equilibrium (cycle of the prices in force)"), ("auto", "anderson", "settled"),
        ("fixed", "damped", "settled"), ("auto", "anderson", "settled")]
    assert rows[1][LABELS["start_wage"]] == "18212.25"


def test_files_without_the_method_columns_read_as_the_fixed_damped_step_from_the_models_start(runs, model_files,
                                                                                            tmp_path):
    plain = write_results(tmp_path / "plain", [runs.settled_run(0.7), runs.default_run(0.7999999999999999, 2)],
                          model_files)
    assert read_csv_rows(os.path.join(plain, "moments.csv"))[0] == model_files.moments_header
    ge, moments = plot_results.read_results([plain])
    assert list(moments["damping_rule"]) == ["fixed", "fixed"]
    assert list(moments["equilibrium"]) == ["damped", "damped"]
    assert [tuple(row) for row in moments[["start_wage", "start_interest_rate", "start_tax_rate"]].to_numpy()] == [
        START, START]
    for run, damping in ((1, 0.5), (2, 1.0)):
        path = ge[ge["run"] == run]
        assert list(path["step"]) == [damping] * len(path)
        assert list(path["prices_from"]) == ["start"] + ["damped"] * (len(path) - 1)


def test_files_without_the_parameters_column_read_as_the_default_parameter_set(runs, model_files, tmp_path):
    # The model's own runs are of the default set, whose hash the reader knows.
    assert model_files.moment_rows[0]["parameters"] == DEFAULT_PARAMETERS
    older = write_results(tmp_path / "older", [runs.settled_run(0.7), runs.default_run(0.7999999999999999, 2)],
                          model_files)
    for name in ("moments.csv", "ge_path.csv"):
        drop_column(name, "parameters")(older)
    ge, moments = plot_results.read_results([older])
    assert list(moments["parameters"]) == [DEFAULT_PARAMETERS] * 2
    assert set(ge["parameters"]) == {DEFAULT_PARAMETERS}


def edit_lines(path, change):
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    with open(path, "w", encoding="utf-8") as file:
        file.write("".join(line + "\n" for line in change(lines)))


def set_field(name, line, column, value):
    """A change of one field of results file `name` (line 1 is the header)."""
    def change(directory):
        def edit(lines):
            header = lines[0].split(",")
            fields = lines[line - 1].split(",")
            fields[header.index(column)] = value
            lines[line - 1] = ",".join(fields)
            return lines
        edit_lines(os.path.join(directory, name), edit)
    return change


def drop_column(name, column):
    def change(directory):
        def edit(lines):
            index = lines[0].split(",").index(column)
            return [",".join(f for i, f in enumerate(line.split(",")) if i != index) for line in lines]
        edit_lines(os.path.join(directory, name), edit)
    return change


def edit_file(name, edit):
    return lambda directory: edit_lines(os.path.join(directory, name), edit)


def remove_file(name):
    return lambda directory: os.remove(os.path.join(directory, name))


def replace_by_fifo(name):
    def change(directory):
        os.remove(os.path.join(directory, name))
        os.mkfifo(os.path.join(directory, name))
    return change


def write_file(name, text):
    def change(directory):
        with open(os.path.join(directory, name), "w", encoding="utf-8") as file:
            file.write(text)
    return change


def swap_columns(lines, first, second):
    header = lines[0].split(",")
    i, j = header.index(first), header.index(second)
    header[i], header[j] = header[j], header[i]
    return [",".join(header)] + lines[1:]


def wage_position(directory):
    return read_csv_rows(os.path.join(directory, "ge_path.csv"))[0].index("wage") + 1


BAD_RESULTS = [
    ("no ge_path", remove_file("ge_path.csv"), "ge_path.csv: no such file"),
    ("no moments", remove_file("moments.csv"), "moments.csv: no such file"),
    ("a FIFO, not a file", replace_by_fifo("moments.csv"), "moments.csv: not a regular file"),
    ("empty file", edit_file("moments.csv", lambda lines: []), "moments.csv, line 1: the file is empty"),
    ("header only", edit_file("ge_path.csv", lambda lines: lines[:1]), "ge_path.csv, line 2: the table is empty"),
    ("missing column", drop_column("moments.csv", "welfare"), "moments.csv, line 1: missing column welfare"),
    ("extra column", edit_file("ge_path.csv", lambda lines: [line + ",x" for line in lines]),
     "ge_path.csv, line 1: unexpected column 'x'"),
    ("columns swapped", edit_file("ge_path.csv", lambda lines: swap_columns(lines, "wage", "interest_rate")),
     "ge_path.csv, line 1: wrong header: column {wage} is interest_rate, expected wage"),
    ("field missing", edit_file("ge_path.csv", lambda lines: lines[:3] + [lines[3].rsplit(",", 1)[0]] + lines[4:]),
     "ge_path.csv, line 4: {fields} fields, the header has {header}"),
    ("blank line", edit_file("ge_path.csv", lambda lines: lines[:2] + [""] + lines[2:]),
     "ge_path.csv, line 3: empty line"),
    ("iteration 2.0", set_field("ge_path.csv", 3, "iteration", "2.0"),
     "ge_path.csv, line 3: iteration is '2.0', not a whole number >= 1"),
    ("iterations 0", set_field("moments.csv", 2, "iterations", "0"),
     "moments.csv, line 2: iterations is '0', not a whole number >= 1"),
    ("settled 2", set_field("ge_path.csv", 5, "settled", "2"), "ge_path.csv, line 5: settled is '2', expected one of 0, 1"),
    ("ended unknown", set_field("moments.csv", 2, "ended", "converged"),
     "moments.csv, line 2: ended is 'converged', expected one of settled, not-a-number, iteration-cap, cycle"),
    ("owner capital unknown", set_field("moments.csv", 2, "owner_capital", "sideways"),
     "moments.csv, line 2: owner_capital is 'sideways'"),
    ("empty run_id", set_field("moments.csv", 2, "run_id", ""), "moments.csv, line 2: run_id is empty"),
    ("parameters not a hash", set_field("moments.csv", 2, "parameters", "0cad01dc3ea73af"),
     "moments.csv, line 2: parameters is '0cad01dc3ea73af', not 16 hexadecimal digits"),
    ("parameter file not TOML", write_file("parameters.toml", "[equilibrium\n"), "parameters.toml: not a parameter file"),
    ("tolerance not positive", write_file("parameters.toml", "[equilibrium]\nwage_tolerance = 0\n"),
     "parameters.toml: equilibrium.wage_tolerance is 0, not a positive number"),
    ("iterations disagree", set_field("moments.csv", 2, "iterations", "9"), "moments.csv, line 2: iterations is 9, but"),
    ("iteration skipped", edit_file("ge_path.csv", lambda lines: lines[:2] + lines[3:]),
     "ge_path.csv, line 3: iteration 3 of run_id subsidy=0.69999999999999996;"),
    ("run without moments", set_field("ge_path.csv", 2, "run_id", "other"), "ge_path.csv, line 2: run_id other has no row in"),
    # Finite, but matplotlib's limits and ticks overflow on them.
    ("largest double", set_field("ge_path.csv", 3, "updated_wage", "1.7976931348623157e+308"),
     "ge_path.csv, line 3: updated_wage is 1.7976931348623157e+308, too large to draw"),
    ("large negative", set_field("moments.csv", 2, "welfare", "-1.5e308"),
     "moments.csv, line 2: welfare is -1.5e+308, too large to draw"),
    ("large share", set_field("moments.csv", 2, "share_college", "1e301"), "share_college is 1e+301, too large to draw"),
    # Texts no double reads back as.
    ("overflowing text", set_field("moments.csv", 2, "welfare", "1.8e308"),
     "moments.csv, line 2: welfare is '1.8e308', beyond the range of a double (it would read as inf)"),
    ("underflowing text", set_field("ge_path.csv", 2, "wage", "-1e-400"),
     "ge_path.csv, line 2: wage is '-1e-400', beyond the range of a double (it would read as -0.0)"),
]
# float() takes all of these; the files never hold them.
NOT_NUMBERS = ["abc", "", "-nan", "NaN", "infinity", "1_000", " 5", "0x10", "1.5.2", "1e"]


# Fields of the method columns, in a file that has them.
BAD_METHOD_RESULTS = [
    ("method unknown", set_field("moments.csv", 2, "equilibrium", "newton"),
     "moments.csv, line 2: equilibrium is 'newton', expected one of damped, anderson"),
    ("damping rule unknown", set_field("ge_path.csv", 2, "damping_rule", "adaptive"),
     "ge_path.csv, line 2: damping_rule is 'adaptive', expected one of fixed, auto"),
    ("prices from unknown", set_field("ge_path.csv", 3, "prices_from", "guess"),
     "ge_path.csv, line 3: prices_from is 'guess', expected one of start, damped, accelerated, fallback"),
    ("step not a number", set_field("ge_path.csv", 3, "step", "half"), "ge_path.csv, line 3: step is 'half', not a number"),
    # Some of the method columns only is neither layout.
    ("a method column missing", drop_column("moments.csv", "start_tax_rate"),
     "moments.csv, line 1: missing column start_tax_rate"),
]


def bad_input_message(tmp_path, directories, capsys):
    status = plot_results.main([*map(str, directories), "--out", str(tmp_path / "figures")])
    error = capsys.readouterr().err
    assert status == 1
    assert error.count("\n") == 1 and error.startswith("plot_results: ")
    assert not (tmp_path / "figures").exists()
    return error


@pytest.fixture
def one_run(tmp_path, runs, model_files):
    return write_results(tmp_path / "results", [runs.default_run(0.7, 1)], model_files)


@pytest.mark.parametrize("change, expected", [case[1:] for case in BAD_RESULTS], ids=[case[0] for case in BAD_RESULTS])
def test_input_it_cannot_draw_gives_one_line_with_file_and_line(change, expected, one_run, model_files, tmp_path, capsys):
    header = len(model_files.ge_header)
    expected = expected.format(wage=wage_position(one_run), fields=header - 1, header=header)
    change(one_run)
    assert expected in bad_input_message(tmp_path, [one_run], capsys)


@pytest.mark.parametrize("change, expected", [case[1:] for case in BAD_METHOD_RESULTS],
                         ids=[case[0] for case in BAD_METHOD_RESULTS])
def test_method_fields_it_cannot_read_give_one_line_with_file_and_line(change, expected, runs, model_files, tmp_path,
                                                                       capsys):
    directory = write_results(tmp_path / "results", [runs.accelerated_run(0.7)], model_files)
    change(directory)
    assert expected in bad_input_message(tmp_path, [directory], capsys)


@pytest.mark.parametrize("text", NOT_NUMBERS)
@pytest.mark.parametrize("name, line, column", [("ge_path.csv", 3, "wage"), ("moments.csv", 2, "welfare")])
def test_a_non_number_is_refused_where_a_number_belongs(text, name, line, column, one_run, tmp_path, capsys):
    set_field(name, line, column, text)(one_run)
    error = bad_input_message(tmp_path, [one_run], capsys)
    assert f"{name}, line {line}: {column} is {text!r}, not a number" in error


def test_missing_directory_a_run_given_twice_and_too_many_option_sets(one_run, runs, model_files, tmp_path, capsys):
    assert "nowhere: no such directory" in bad_input_message(tmp_path, [one_run, tmp_path / "nowhere"], capsys)
    other = write_results(tmp_path / "other", [runs.settled_run(0.9), runs.default_run(0.7, 2)], model_files)
    error = bad_input_message(tmp_path, [one_run, other], capsys)
    assert "other/moments.csv, line 3: run_id subsidy=0.69999999999999996;" in error
    assert f"appears twice (first in {one_run}/moments.csv, line 2)" in error
    five = write_results(tmp_path / "five", [runs.run(0.5, [((1.0, 1.0, 1.0), (1.0, 1.0, 1.0), True)], "settled",
                                                      damping=d) for d in (0.1, 0.2, 0.3, 0.4, 0.5)], model_files)
    error = bad_input_message(tmp_path, [five], capsys)
    assert "five/moments.csv, line 6: the runs have 5 sets of options" in error
    assert "at most 4 can be drawn together" in error


class TinyFigure:
    def savefig(self, file, **_):
        file.write(PNG_SIGNATURE)


@pytest.fixture
def tiny_figures(monkeypatch):
    """Figures that cost nothing to write, where the files are the subject, not what they show."""
    real = plot_results.figures
    monkeypatch.setattr(plot_results, "figures", lambda ge, runs: {name: TinyFigure for name in real(ge, runs)})


def test_bad_input_exits_with_status_1(one_run, tmp_path):
    remove_file("moments.csv")(one_run)
    result = run_tool(one_run, "--out", tmp_path / "figures")
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == f"plot_results: {one_run}/moments.csv: no such file\n"


def test_a_failed_write_leaves_the_folder_as_it_was(one_run, tmp_path, capsys, monkeypatch, tiny_figures):
    out = tmp_path / "figures"
    out.mkdir()
    (out / "equilibrium_path.png").write_bytes(b"from an earlier run")

    class DiskFull:
        def savefig(self, file, **_):
            file.write(b"half a picture")
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
    real = plot_results.figures
    monkeypatch.setattr(plot_results, "figures",
                        lambda ge, runs: {**real(ge, runs), "moments_by_subsidy.png": DiskFull})
    assert plot_results.main([one_run, "--out", str(out)]) == 1
    assert capsys.readouterr().err == (f"plot_results: {out}/moments_by_subsidy.png: cannot be written: "
                                       f"{os.strerror(errno.ENOSPC)}\n")
    assert os.listdir(out) == ["equilibrium_path.png"]
    assert (out / "equilibrium_path.png").read_bytes() == b"from an earlier run"


def make_device(path):
    if os.geteuid() != 0:
        pytest.skip("making a device node needs root")
    os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))  # what /dev/null is


OUTPUT_IN_THE_WAY = [
    ("a directory", lambda path: os.mkdir(path)),
    ("a FIFO", os.mkfifo),
    ("a device (needs root)", make_device),
]


@pytest.mark.parametrize("make", [case[1] for case in OUTPUT_IN_THE_WAY], ids=[case[0] for case in OUTPUT_IN_THE_WAY])
def test_an_output_name_holding_no_regular_file_is_left_alone(make, one_run, tmp_path, capsys):
    out = tmp_path / "figures"
    out.mkdir()
    make(out / "moments.md")
    before = os.lstat(out / "moments.md")
    assert plot_results.main([one_run, "--out", str(out)]) == 1
    assert capsys.readouterr().err == f"plot_results: {out}/moments.md: exists and is not a regular file, so it is left alone\n"
    assert os.listdir(out) == ["moments.md"]
    after = os.lstat(out / "moments.md")
    assert (after.st_ino, after.st_mode, after.st_rdev) == (before.st_ino, before.st_mode, before.st_rdev)


def test_a_link_in_figdir_is_replaced_not_written_through(one_run, tmp_path, tiny_figures):
    out = tmp_path / "figures"
    out.mkdir()
    target = tmp_path / "elsewhere.md"
    target.write_text("not the tool's")
    os.symlink(target, out / "moments.md")
    assert plot_results.main([one_run, "--out", str(out)]) == 0
    assert not os.path.islink(out / "moments.md") and target.read_text() == "not the tool's"


def test_out_must_be_a_directory(one_run, tmp_path, capsys):
    (tmp_path / "figures").write_text("a file")
    assert plot_results.main([one_run, "--out", str(tmp_path / "figures")]) == 1
    assert capsys.readouterr().err == f"plot_results: {tmp_path / 'figures'}: exists and is not a directory\n"


# Stops in the middle of writing the first figure, with its temporary file open.
STALLED_TOOL = """
import sys, time
sys.path.insert(0, {scripts!r})
import plot_results
real = plot_results.figures

class Stalled:
    def savefig(self, file, **_):
        file.write(b"half a picture")
        file.flush()
        print("writing", flush=True)
        time.sleep(600)

plot_results.figures = lambda ge, runs: {{name: Stalled for name in real(ge, runs)}}
sys.exit(plot_results.main(sys.argv[1:]))
"""


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=lambda s: s.name)
def test_a_signal_removes_the_temporary_files_and_ends_the_tool(signum, one_run, tmp_path):
    out = tmp_path / "figures"
    out.mkdir()
    (out / "moments.md").write_text("from an earlier run")
    tool = subprocess.Popen(["/usr/bin/python3", "-c", STALLED_TOOL.format(scripts=SCRIPTS), one_run, "--out", str(out)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert tool.stdout.readline() == "writing\n"
        assert any(name.startswith(".") for name in os.listdir(out))
        tool.send_signal(signum)
        assert tool.wait(timeout=60) == -signum
    finally:
        tool.kill()
        tool.wait()
    assert os.listdir(out) == ["moments.md"] and (out / "moments.md").read_text() == "from an earlier run"
    assert "Traceback" not in tool.stderr.read()
