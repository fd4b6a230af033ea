"""The estimation's figures, checked on their data: each drawn series is the
numbers of the estimation's files, penalised runs are apart from the fits, the
covariance runs (of other data draws) are not in the objective figure, the fit is
on one scale, the profiles are drawn from their file, and input that cannot be drawn
gives one line with the file and line."""
import math
import os
import sys

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "scripts"))

import plot_estimation  # noqa: E402

PARAMETERS = ["preferences.discount_factor", "business.productivity_incorp"]
MOMENTS = ["share_no_college", "share_incorp"]
# id, phase, status, the two parameters, objective
EVALUATIONS = [
    (1, "start", "fit", 0.8, 4.1, 2.5),
    (2, "local 1", "fit", 0.8, 4.1, 2.5),
    (3, "local 1", "not-settled", 0.85, 4.1, 1e6),
    (4, "local 1", "fit", 0.78, 4.3, 0.5),
    (5, "jacobian", "fit", 0.782, 4.3, 0.7),
    (6, "jacobian", "fit", 0.778, 4.3, 0.4),
    # Other data draws: their objectives, lower than any, are not the estimation's.
    (7, "covariance at estimate", "fit", 0.78, 4.3, 0.01),
    (8, "covariance at estimate", "not-finite", 0.78, 4.3, 1e6),
    # Points of the profiles: not candidates for the estimate either.
    (9, "profile", "fit", 0.78, 4.4, 0.3),
    (10, "profile", "not-settled", 0.78, 4.5, 1e6),
    # A penalty set below the fits: penalised all the same, never the best.
    (11, "local 1", "not-finite", 0.8, 4.2, 0.1),
]
PROFILES = ("parameter,relative_offset,value,objective,status,phase,sequence\n"
            "preferences.discount_factor,-0.01,0.778,0.4,fit,jacobian,1\n"
            "preferences.discount_factor,0,0.78,0.5,fit,local 1,2\n"
            "preferences.discount_factor,0.01,0.782,0.7,fit,jacobian,0\n"
            "business.productivity_incorp,0,4.3,0.5,fit,local 1,2\n"
            "business.productivity_incorp,0.01,4.4,0.3,fit,profile,0\n"
            "business.productivity_incorp,0.02,4.5,1000000,not-settled,profile,1\n")
ESTIMATES_HEADER = ("name,estimate,standard_error_step_1,standard_error_step_2,relative_step_1,relative_step_2,"
                    "start,lower,upper,at_bound")
FIT_HEADER = "moment,target,standard_error,model,residual,weight,share_of_objective"
# moment, target, standard error ("" for none), model, share of the objective
FIT = [("share_no_college", "0.62", "0.02", "0.6", "0.8"), ("share_incorp", "0.037", "", "0.05", "0.2")]


def residual(model, target):
    """model - target as the estimation writes it (0 where a field is not a number)."""
    try:
        return repr(float(model) - float(target))
    except ValueError:
        return "0"


def write_estimation(folder, parameters, moments, evaluations, estimates, fit, profiles=None):
    """The files the figures read, in the estimation's layout (profiles.csv where given)."""
    folder.mkdir(exist_ok=True)
    header = ("id,phase,sequence,seed_offset,status,ended,iterations," + ",".join(parameters)
              + ",objective,seconds,wage,interest_rate,tax_rate," + ",".join(moments))
    rows = [header] + [f"{i},{phase},{i},{1000 if phase.startswith('covariance') else 0},{status},"
                       f"{'settled' if status == 'fit' else 'iteration-cap'},3,"
                       + ",".join(repr(v) for v in values) + f",{objective!r},1.5,18000,0.3,0.008,"
                       + ",".join("0.5" for _ in moments)
                       for i, phase, status, values, objective in evaluations]
    (folder / "evaluations.csv").write_text("\n".join(rows) + "\n")
    (folder / "estimates.csv").write_text("\n".join([ESTIMATES_HEADER] + estimates) + "\n")
    (folder / "fit.csv").write_text("\n".join(
        [FIT_HEADER] + [f"{m},{t},{se},{model},{residual(model, t)},100,{share}"
                        for m, t, se, model, share in fit]) + "\n")
    if profiles is not None:
        (folder / "profiles.csv").write_text(profiles)
    return folder


def write_folder(folder, evaluations=EVALUATIONS, fit=FIT):
    evaluations = [(i, phase, status, (a, b), objective) for i, phase, status, a, b, objective in evaluations]
    return write_estimation(folder, PARAMETERS, MOMENTS, evaluations,
                            ["preferences.discount_factor,0.78,0.01,0.011,0.01,0.02,0.8,0.7,0.9,no",
                             "business.productivity_incorp,4.3,,,0.01,0.02,4.1,2,6,no"], fit, PROFILES)


def large_estimation(folder, standard_errors):
    """Six free parameters with long names, 28 targets of every size (incomes in the
    hundreds of thousands, shares, ages), a Sobol sample, three local searches, the
    Jacobian, both covariance phases and penalised runs."""
    parameters = [f"{section}.{name}" for section, name in [
        ("business", "productivity_non_incorp"), ("business", "productivity_incorp"),
        ("education", "college_premium_employee"), ("preferences", "discount_factor"),
        ("preferences", "taste_sd_non_incorp"), ("initial_wealth", "wealth_employee_slope")]]
    moments = [f"moment_{k}_of_the_targets" for k in range(28)]
    phases = (["start"] + ["sobol"] * 16 + [f"local {k}" for k in (1, 2, 3) for _ in range(12)]
              + ["jacobian"] * 12 + ["covariance"] * 3 + ["covariance at estimate"] * 3)
    evaluations = [(i, phase, "not-settled" if i % 11 == 0 else "fit", [0.5 + 0.01 * (i % 7) * (j + 1)
                                                                        for j in range(6)], 100.0 / i)
                   for i, phase in enumerate(phases, start=1)]
    estimates = [f"{name},0.5,{'0.01,0.012' if standard_errors else ','},0.01,0.02,0.5,0,1,no" for name in parameters]
    sizes = [0.62, 0.037, 250000.0, 41.5, 0.0012, 12.5, 0.9]
    fit = [(m, repr(sizes[k % 7]), repr(sizes[k % 7] * 0.05) if standard_errors else "",
            repr(sizes[k % 7] * (1 + 0.03 * (k - 14) / 14)), "0.0357") for k, m in enumerate(moments)]
    return write_estimation(folder, parameters, moments, evaluations, estimates, fit)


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
    assert list(artist(objective, "penalised").get_xdata()) == [3, 10, 11]
    # The best so far is over the fits of the search phases: the Jacobian's 0.4 and the profile's 0.3 are not
    # estimates.
    assert list(artist(objective, "best").get_ydata()) == [2.5, 2.5, 2.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5]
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


def test_the_covariance_runs_are_not_in_the_objective_figure(tmp_path):
    """They are of other data draws: neither drawn, nor the best so far, nor penalised."""
    objective = drawn(write_folder(tmp_path / "estimation"))["objective_by_evaluation.png"]
    drawn_ids = {x for line in objective.axes[0].get_lines() for x in line.get_xdata()}
    assert drawn_ids == {1, 2, 3, 4, 5, 6, 9, 10, 11}
    assert "not drawn: 2 covariance runs" in objective.axes[0].get_title()


def fit_rows(figure):
    """Per moment, the drawn residual and the band's half width (None for none)."""
    axes = figure.axes[0]
    rows = {}
    for line in axes.get_lines():
        if (line.get_gid() or "").startswith("residual|"):
            rows[line.get_gid().split("|")[1]] = float(line.get_xdata()[0])
    bands = {patch.get_gid().split("|")[1]: patch.get_width() / 2 for patch in axes.patches
             if (patch.get_gid() or "").startswith("band|") and patch.get_gid() not in ("band|1", "band|2")}
    return rows, bands


def test_the_fit_is_in_percent_of_the_target_when_a_target_has_no_standard_error(tmp_path):
    fit = drawn(write_folder(tmp_path / "estimation"))["fit_by_moment.png"]
    residuals, bands = fit_rows(fit)
    assert residuals == pytest.approx({"share_no_college": 100 * (0.6 - 0.62) / 0.62,
                                       "share_incorp": 100 * (0.05 - 0.037) / 0.037}, rel=1e-12)
    assert bands == pytest.approx({"share_no_college": 100 * 0.02 / 0.62}, rel=1e-12)  # none without one
    assert fit.axes[0].get_xlabel().startswith("model - target, in percent of the target")
    # One scale for all: both on one axes, and each row named with its numbers.
    assert [t.get_text() for t in fit.axes[0].get_yticklabels()] == ["share_no_college", "share_incorp"]
    assert [t.get_text() for t in fit.axes[1].get_yticklabels()] == [
        "target 0.62 \u00b1 0.02, model 0.6; 80 % of the objective",
        "target 0.037, model 0.05; 20 % of the objective"]


def test_the_fit_is_in_standard_errors_when_every_target_has_one(tmp_path):
    both = [FIT[0], ("share_incorp", "0.037", "0.004", "0.05", "0.2")]
    fit = drawn(write_folder(tmp_path / "estimation", fit=both))["fit_by_moment.png"]
    residuals, bands = fit_rows(fit)
    assert residuals == pytest.approx({"share_no_college": (0.6 - 0.62) / 0.02, "share_incorp": (0.05 - 0.037) / 0.004},
                                      rel=1e-12)
    assert fit.axes[0].get_xlabel().startswith("model - target, in standard errors of the target")
    assert bands == {}  # the same band for every target: one and two standard errors
    spans = {gid: artist(fit, gid).get_xy()[:, 0] for gid in ("band|1", "band|2")}
    assert {gid: (min(x), max(x)) for gid, x in spans.items()} == {"band|1": (-1, 1), "band|2": (-2, 2)}


def test_a_negative_target_keeps_the_sign_of_the_miss_and_a_target_of_zero_is_off_the_scale(tmp_path):
    targets = [("welfare", "-10.5", "", "-10", "0.5"), ("share_no_college", "0", "", "0.01", "0.5")]
    fit = drawn(write_folder(tmp_path / "estimation", fit=targets))["fit_by_moment.png"]
    residuals, _ = fit_rows(fit)
    assert residuals["welfare"] == pytest.approx(100 * 0.5 / 10.5, rel=1e-12)  # the model above the target
    assert math.isnan(residuals["share_no_college"])
    assert fit.axes[1].get_yticklabels()[1].get_text().endswith("(not on this scale: the target is 0)")


@pytest.mark.parametrize("change, expected", [
    (lambda f: (f / "fit.csv").write_text("moment,target\nshare_incorp,0.037\n"),
     f"fit.csv:1: header: expected {FIT_HEADER} first"),
    (lambda f: write_folder(f, fit=[("share_no_college", "0.6x", "0.02", "0.6", "0.8")]),
     "fit.csv:2: target: not a number: '0.6x'"),
    (lambda f: (f / "fit.csv").write_text(f"{FIT_HEADER}\nshare_incorp,1e400,,0.05,0.01,100,1\n"),
     "fit.csv:2: target: beyond what can be drawn: 1e400"),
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
