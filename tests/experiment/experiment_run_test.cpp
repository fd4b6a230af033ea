// The experiment run on the model itself, short runs of a smaller population: a
// reform that changes nothing differs in nothing, bit for bit; a reform that is the
// baseline with consumption scaled by 1 + x is worth x re-optimised at the
// baseline's prices; re-optimising is never worth less than holding the allocations.
#include "experiment/experiment_run.h"

#include <gtest/gtest.h>

#include <cmath>

#include "experiment/experiment_outputs.h"
#include "program_base/model_stages.h"
#include "program_base/parameter_file.h"

namespace {

constexpr double SCALED_BY = 1.004;
constexpr double TOLERANCE = 1e-5;

ExperimentSettings short_experiment() {
    ExperimentSettings s;
    s.baseline.parameters.simulation.population = 1000;
    s.baseline.subsidy = 0.7;
    s.baseline.run.owner_capital = OwnerCapital::own_minus_business;
    s.baseline.run.damping = 0.5;
    s.baseline.run.max_iterations = 2;
    s.cev_tolerance = TOLERANCE;
    const Reform same{"same", s.baseline.parameters, s.baseline.subsidy, s.baseline.run};
    Reform richer = same;
    richer.name = "richer";
    richer.parameters.preferences.consumption_scale = SCALED_BY;
    Reform subsidy = same;
    subsidy.name = "subsidy 1";
    subsidy.subsidy = 1.0;
    s.reforms = {same, richer, subsidy};
    return s;
}

const ExperimentResult& short_result() {
    static const ExperimentResult result = [] {
        EconomySolver solver(model_stages());
        return run_experiment(short_experiment(), solver, ExperimentHooks{});
    }();
    return result;
}

TEST(ExperimentRun, AReformThatChangesNothingDiffersInNothing) {
    const ExperimentResult& r = short_result();
    int rows = 0;
    for (const ComparisonRow& c : r.comparison) {
        if (c.reform != "same") continue;
        ++rows;
        for (const double v : {c.difference.mean, c.difference.min, c.difference.max, c.percent.mean, c.percent.min,
                               c.percent.max})
            ASSERT_EQ(v, 0.0) << economy_kind_name(c.kind) << " " << c.quantity;
    }
    EXPECT_EQ(rows, 2 * static_cast<int>(comparison_quantities().size()));
    rows = 0;
    for (const WelfareRow& w : r.welfare) {
        if (w.reform != "same") continue;
        ++rows;
        for (const double v : {w.held.mean, w.reoptimised.mean, w.reoptimised_half_width})
            ASSERT_EQ(v, 0.0) << economy_kind_name(w.kind) << " generation " << w.generation << " " << w.group_kind
                              << " " << w.group;
    }
    EXPECT_EQ(rows, 2 * 2 * 18);
}

// At the baseline's prices the scaled economy is the baseline re-solved at the scale:
// the first generation, whose initial states are the baseline's, is worth x exactly.
TEST(ExperimentRun, ConsumptionScaledByOnePlusXIsWorthXReOptimised) {
    const ExperimentResult& r = short_result();
    int rows = 0;
    for (const WelfareRow& w : r.welfare) {
        if (w.reform != "richer" || w.kind != EconomyKind::partial || w.generation != 1) continue;
        ++rows;
        EXPECT_TRUE(w.within_tolerance) << w.group_kind << " " << w.group;
        EXPECT_NEAR(w.reoptimised.mean, 100.0 * (SCALED_BY - 1.0), w.reoptimised_half_width + 1e-9)
            << w.group_kind << " " << w.group;
        EXPECT_LE(w.reoptimised_half_width, 100.0 * TOLERANCE);
    }
    EXPECT_EQ(rows, 18);
}

TEST(ExperimentRun, ReOptimisingIsNeverWorthLessThanHoldingTheAllocations) {
    for (const WelfareRow& w : short_result().welfare) {
        if (std::isnan(w.held.mean)) continue;
        EXPECT_LE(w.reoptimised.mean - w.reoptimised_half_width, w.held.mean + 1e-9)
            << w.reform << " " << economy_kind_name(w.kind) << " generation " << w.generation << " " << w.group_kind
            << " " << w.group;
    }
}

} // namespace
