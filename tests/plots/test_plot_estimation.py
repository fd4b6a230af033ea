"""The estimation's figures, checked on their data: each drawn series is the
numbers of the estimation's files, penalised runs are apart from the fits, and
input that cannot be drawn gives one line with the file and line."""
import os
import sys

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "scripts"))

import plot_estimation  # noqa: E402

MOMENTS = ["share_no_college", "share_incorp"]
HEADER = ("id,phase,sequence,seed_offset,status,ended,iterations,preferences.discount_factor,"
          "business.productivity_incorp,objective,seconds,wage,interest_rate,tax_rate," + ",".join(MOMENTS))
# id, phase, status, the two parameters, objective
EVALUATIONS = [
    (1, "start", "fit", 0.8, 4.1, 2.5),
    (2, "local 1", "fit", 0.8, 4.1, 2.5),
    (3, "local 1", "not-settled", 0.85, 4.1, 1e6),
    (4, "local 1", "fit", 0.78, 4.3, 0.5),
    (5, "jacobian", "fit", 0.782, 4.3, 0.7),
    (6, "jacobian", "fit", 0.778, 4.3, 0.4),
    (7, "profile", "fit", 0.78, 4.4, 0.3),
    (8, "profile", "not-settled", 0.78, 4.5, 1e6),
]
PROFILES = ("parameter,relative_offset,value,objective,status,phase,sequence\n"
            "preferences.discount_factor,-0.01,0.778,0.4,fit,jacobian,1\n"
            "preferences.discount_factor,0,0.78,0.5,fit,local 1,2\n"
            "preferences.discount_factor,0.01,0.782,0.7,fit,jacobian,0\n"
            "business.productivity_incorp,0,4.3,0.5,fit,local 1,2\n"
            "business.productivity_incorp,0.01,4.4,0.3,fit,profile,0\n"
            "business.productivity_incorp,0.02,4.5,1000000,not-settled,profile,1\n")


def write_folder(folder, evaluations=EVALUATIONS, fit_target="0.62"):
    folder.mkdir(exist_ok=True)
    rows = [HEADER] + [f"{i},{phase},{i},0,{status},{'settled' if status == 'fit' else 'iteration-cap'},3,"
                       f"{a!r},{b!r},{objective!r},1.5,18000,0.3,0.008,0.6,0.05"
                       for i, phase, status, a, b, objective in evaluations]
    (folder / "evaluations.csv").write_text("\n".join(rows) + "\n")
    (folder / "estimates.csv").write_text(
        "name,estimate,standard_error_step_1,standard_error_step_2,relative_step_1,relative_step_2,start,lower,"
        "upper,at_bound\n"
        "preferences.discount_factor,0.78,0.01,0.011,0.01,0.02,0.8,0.7,0.9,no\n"
        "business.productivity_incorp,4.3,,,0.01,0.02,4.1,2,6,no\n")
    (folder / "fit.csv").write_text(
        "moment,target,standard_error,model,residual,weight,share_of_objective\n"
        f"share_no_college,{fit_target},0.02,0.6,-0.02,2500,0.8\n"
        "share_incorp,0.037,,0.05,0.013,100,0.2\n")
    (folder / "profiles.csv").write_text(PROFILES)
    return folder


def artist(figure, gid):
    found = figure.findobj(lambda a: a.get_gid() == gid)
    assert len(found) == 1, (gid, len(found))
    return found[0]


def drawn(folder):
    return {name: draw() for name, draw in plot_estimation.figures(*plot_estimation.read_estimation(folder)).items()}


def test_every_series_is_the_numbers_of_the_files(tmp_path):
    figures = drawn(write_folder(tmp_path / "estimation"))
    objective = figures["objective_by_evaluation.png"]
    local = artist(objective, "objective|local 1")
    assert list(local.get_xdata()) == [2, 4] and list(local.get_ydata()) == [2.5, 0.5]
    assert list(artist(objective, "penalised").get_xdata()) == [3, 8]
    # The best so far is over the fits of the search phases: the Jacobian's 0.4 and the profile's 0.3 are not
    # estimates.
    assert list(artist(objective, "best").get_ydata()) == [2.5, 2.5, 2.5, 0.5, 0.5, 0.5, 0.5, 0.5]
    fit = figures["fit_by_moment.png"]
    assert list(artist(fit, "target|share_no_college").get_ydata()) == [0.62]
    bar = artist(fit, "standard_error|share_no_college").get_ydata()
    assert list(bar) == [0.62 - 0.02, 0.62 + 0.02]  # the target +- its standard error
    assert not fit.findobj(lambda a: a.get_gid() == "standard_error|share_incorp")  # none given: no bar
    assert list(artist(fit, "model|share_incorp").get_ydata()) == [0.05]
    paths = figures["parameter_paths.png"]
    path = artist(paths, "path|business.productivity_incorp|jacobian")
    assert list(path.get_xdata()) == [5, 6] and list(path.get_ydata()) == [4.3, 4.3]
    assert list(artist(paths, "estimate|preferences.discount_factor").get_ydata()) == [0.78, 0.78]
    profiles = figures["profile_slices.png"]
    slice_ = artist(profiles, "profile|preferences.discount_factor")
    assert list(slice_.get_xdata()) == [0.778, 0.78, 0.782] and list(slice_.get_ydata()) == [0.4, 0.5, 0.7]
    incorp = artist(profiles, "profile|business.productivity_incorp")
    assert list(incorp.get_xdata()) == [4.3, 4.4]  # the penalised point apart
    assert list(artist(profiles, "profile_penalised|business.productivity_incorp").get_xdata()) == [4.5]
    assert list(artist(profiles, "profile_estimate|business.productivity_incorp").get_xdata()) == [4.3, 4.3]


@pytest.mark.parametrize("without", [lambda f: os.remove(f / "profiles.csv"),
                                     lambda f: (f / "profiles.csv").write_text(PROFILES.splitlines()[0] + "\n")])
def test_a_folder_without_profiles_gets_every_other_figure(without, tmp_path):
    folder = write_folder(tmp_path / "estimation")
    without(folder)  # an estimation before the profiles, or one with [profiles] points = 0
    assert plot_estimation.main([str(folder), "--out", str(tmp_path / "figures")]) == 0
    assert sorted(os.listdir(tmp_path / "figures")) == sorted(set(plot_estimation.OUTPUTS) - {"profile_slices.png"})


@pytest.mark.parametrize("change, expected", [
    (lambda f: (f / "fit.csv").write_text("moment,target\nshare_incorp,0.037\n"),
     "fit.csv:1: header: expected moment,target,standard_error,model,residual,weight,share_of_objective first"),
    (lambda f: write_folder(f, fit_target="0.6x"), "fit.csv:2: target: not a number: '0.6x'"),
    (lambda f: write_folder(f, fit_target="1e400"), "fit.csv:2: target: beyond what can be drawn: 1e400"),
    (lambda f: os.remove(f / "evaluations.csv"), "evaluations.csv: cannot be read: No such file or directory"),
    (lambda f: (f / "profiles.csv").write_text(PROFILES.replace("4.4,0.3", "4.4,x")),
     "profiles.csv:6: objective: not a number: 'x'"),
    (lambda f: (f / "profiles.csv").write_text(PROFILES.replace("preferences.discount_factor,0,", "patience,0,")),
     "profiles.csv:3: parameter: patience is not a free parameter of estimates.csv"),
])
def test_input_it_cannot_draw_gives_one_line_with_file_and_line(change, expected, tmp_path, capsys):
    folder = write_folder(tmp_path / "estimation")
    change(folder)
    assert plot_estimation.main([str(folder), "--out", str(tmp_path / "figures")]) == 1
    assert capsys.readouterr().err == f"plot_estimation: {folder}/{expected}\n"
    assert not (tmp_path / "figures").exists()


def test_writes_every_figure(tmp_path):
    folder = write_folder(tmp_path / "estimation")
    assert plot_estimation.main([str(folder), "--out", str(tmp_path / "figures")]) == 0
    assert sorted(os.listdir(tmp_path / "figures")) == sorted(plot_estimation.OUTPUTS)
