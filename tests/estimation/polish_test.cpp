// The polish and the profiles: on a simulated objective's steps the local search stops
// above the planted minimum, which the polish's pattern search reaches; where the polish
// ends no neighbour at the resolution is lower; the profiles leave out points beyond the
// bounds and take the Jacobian's points instead of making them again.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "estimation/estimation_outputs.h"
#include "program_base/results_table.h"

#include "tests/estimation/planted_model.h"

namespace {

using namespace planted;

// Targets the model makes at (0.8, 7) with its moments in steps of 0.003: the planted minimum is 0.
EstimationSettings on_steps(Model& model) {
    EstimationSettings s = settings();
    s.xtol_rel = 1e-4;
    s.free[0].start = static_cast<double>(0.7f);
    model.quantum = 0.003;
    for (int k = 0; k < M; ++k) s.targets[k].value = model.targeted(k, {0.8, 7.0}, 0);
    return s;
}

double objective_at(const Model& model, const EstimationSettings& s, const std::vector<double>& used) {
    double q = 0;
    for (int k = 0; k < M; ++k) {
        const double r = model.targeted(k, {used[0], used[1] / 1000.0}, 0) - s.targets[k].value;
        q += s.targets[k].weight * r * r;
    }
    return q;
}

TEST(EstimationPolish, FindsThePlantedMinimumOfAStepFunctionThatTheSearchMisses) {
    Model model;
    const EstimationSettings s = on_steps(model);
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    const EstimationResult r = run_estimation(s, evaluator);
    EXPECT_GT(r.searched.objective, 0.05) << "the search stops on a step";
    EXPECT_EQ(r.estimate.objective, 0.0);
    EXPECT_EQ(r.estimate.phase, "polish");
    EXPECT_TRUE(r.polish.at_minimum);
    EXPECT_GE(r.polish.moves, 1);
    EXPECT_EQ(r.polish.ended, "no neighbour at steps of 0.01 down to 0.0001 of the widths is lower");
    // summary.csv tells the search's objective and the polish's apart.
    std::map<std::string, std::string> summary;
    std::stringstream table(summary_csv(s, r, evaluator.evaluations()));
    for (std::string line; std::getline(table, line);) summary[line.substr(0, line.find(','))] = line.substr(line.find(',') + 1);
    EXPECT_EQ(summary["objective"], "0");
    EXPECT_EQ(summary["objective_before_polish"], csv_number(r.searched.objective));
    EXPECT_EQ(summary["polish_moves"], std::to_string(r.polish.moves));
    // Where it ended no neighbour at any of its steps is lower (nor anywhere: 0 is the least).
    for (double h = 0.01; h > 0.5e-4; h = h / 2 < 1e-4 && h > 1e-4 ? 1e-4 : h / 2)
        for (int j = 0; j < P; ++j)
            for (const double sign : {1.0, -1.0}) {
                std::vector<double> at = r.estimate.used;
                at[j] += sign * h * (s.free[j].upper - s.free[j].lower);
                at = evaluator.own_values(at);
                EXPECT_GE(objective_at(model, s, at), r.estimate.objective) << "step " << h;
            }
}

// A pass that moved is followed by another from the initial step: where the polish ends, no
// neighbour at any of its steps is lower, also at steps it had passed before it moved.
TEST(EstimationPolish, EndsWhereNoNeighbourAtAnyOfItsStepsIsLower) {
    for (const double start : {0.62, 0.7, 0.75, 0.9}) {
        Model model;
        EstimationSettings s = on_steps(model);
        s.polish_step = 0.04;
        model.quantum = 0.001;
        for (int k = 0; k < M; ++k) s.targets[k].value = model.targeted(k, {0.8, 7.0}, 0) + 0.0004 * (k - 1.5);
        Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
        const EvaluationRecord first = evaluator.evaluate("local 1", 0, {static_cast<double>(static_cast<float>(start)), 6000.0});
        const PolishResult r = polish(s, evaluator, first);
        ASSERT_TRUE(r.at_minimum) << start;
        for (double h = 0.04; h >= 1e-4; h = h / 2 < 1e-4 && h > 1e-4 ? 1e-4 : h / 2) {
            for (int j = 0; j < P; ++j)
                for (const double sign : {1.0, -1.0}) {
                    std::vector<double> at = r.best.used;
                    const FreeParameter& f = s.free[j];
                    at[j] = std::min(f.upper, std::max(f.lower, at[j] + sign * h * (f.upper - f.lower)));
                    at = evaluator.own_values(at);
                    EXPECT_GE(objective_at(model, s, at), r.best.objective) << "start " << start << ", step " << h;
                }
            if (h == 1e-4) break;
        }
    }
}

// At the planted minimum itself the polish never moves: it polls each parameter at
// the initial step and at every halving of it down to the resolution, and no other.
TEST(EstimationPolish, PollsEveryHalvingOfTheStepDownToTheResolution) {
    EstimationSettings s = settings();
    Model model;
    const std::vector<double> minimum = {static_cast<double>(0.8f), 7000.0};
    for (int k = 0; k < M; ++k) s.targets[k].value = model.targeted(k, {minimum[0], 7.0}, 0);
    std::set<double> offsets; // of the aid, whose width is 4000 (to a millionth: a step is h times the width)
    Evaluator evaluator(s, model.evaluation(), nullptr, [&](const EvaluationRecord& r) {
        if (r.phase == "polish" && r.used[0] == minimum[0]) offsets.insert(std::round(1e6 * std::fabs(r.used[1] - minimum[1])) / 1e6);
    });
    const PolishResult r = polish(s, evaluator, evaluator.evaluate("local 1", 0, minimum));
    EXPECT_TRUE(r.at_minimum);
    EXPECT_EQ(r.moves, 0);
    EXPECT_EQ(offsets, (std::set<double>{40.0, 20.0, 10.0, 5.0, 2.5, 1.25, 0.625, 0.4}));
}

// With the least-squares point beyond the aid's upper bound, the polish ends on the bound:
// its neighbours are clamped to the bounds, never outside them.
TEST(EstimationPolish, StaysWithinTheBounds) {
    EstimationSettings s = settings();
    s.free[1].upper = 6600.0; // the least-squares aid lies near 7000
    s.free[1].start = 6000.0;
    Model model;
    std::vector<EvaluationRecord> seen;
    Evaluator evaluator(s, model.evaluation(), nullptr, [&](const EvaluationRecord& r) { seen.push_back(r); });
    const EvaluationRecord start = evaluator.evaluate("local 1", 0, {static_cast<double>(0.75f), 6000.0});
    const PolishResult r = polish(s, evaluator, start);
    EXPECT_TRUE(r.at_minimum);
    EXPECT_EQ(r.best.used[1], 6600.0);
    for (const EvaluationRecord& e : seen)
        for (int j = 0; j < P; ++j) {
            EXPECT_GE(e.used[j], s.free[j].lower);
            EXPECT_LE(e.used[j], s.free[j].upper);
        }
}

TEST(EstimationPolish, EndsAtTheEvaluationCapWithoutClaimingAMinimum) {
    Model model;
    EstimationSettings s = on_steps(model);
    s.polish_max_evaluations = 3;
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    const EvaluationRecord start = evaluator.evaluate("local 1", 0, {static_cast<double>(0.7f), 6500.0});
    const PolishResult polished = polish(s, evaluator, start);
    EXPECT_TRUE(polished.made);
    EXPECT_EQ(polished.evaluations, 3);
    EXPECT_FALSE(polished.at_minimum);
    EXPECT_EQ(polished.ended, "stopped at the evaluation cap (polish.max_evaluations) with steps of 0.01 of the widths: a "
                              "lower point may lie that far");
    // No polish asked for: the start is the end, and nothing is evaluated.
    s.polish_step = 0;
    const PolishResult none = polish(s, evaluator, start);
    EXPECT_FALSE(none.made);
    EXPECT_EQ(none.evaluations, 0);
    EXPECT_EQ(none.best.used, start.used);
}

// Near the upper bound the profile leaves out the points beyond it; the Jacobian's points are its own.
TEST(EstimationProfiles, LeaveOutPointsBeyondTheBoundsAndTakeTheJacobiansPoints) {
    EstimationSettings s = settings();
    s.profile_points = 6;
    Model model;
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    // 0.02 of the width below the upper bound of the aid.
    const EvaluationRecord estimate = evaluator.evaluate("local 1", 0, {static_cast<double>(0.8f), 8920.0});
    const StepErrors step = step_errors(s, evaluator, estimate, 0.01, 0, false, Eigen::MatrixXd(), "none");
    const int before = model.calls;
    const std::vector<ProfilePoint> points = profile_slices(s, evaluator, estimate, step.points);
    // Per parameter k = -3..3; the aid's +3 (9040) lies beyond 9000; the +-1 points are the Jacobian's.
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(model.calls - before, 2 * 4 - 1);
    for (const ProfilePoint& p : points) {
        const FreeParameter& f = s.free[p.parameter];
        EXPECT_EQ(p.relative_offset, p.k * 0.01);
        EXPECT_LE(p.record.used[p.parameter], f.upper);
        EXPECT_EQ(p.record.phase, p.k == 0 ? "local 1" : std::abs(p.k) == 1 ? "jacobian" : "profile");
        const int other = 1 - p.parameter;
        EXPECT_EQ(p.record.used[other], estimate.used[other]) << "only its own parameter moves";
    }
    EXPECT_EQ(points.back().k, 2);
}

} // namespace
