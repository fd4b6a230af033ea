#include "model/run/run_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/constants.h"
#include "model/run/equilibrium_step.h"
#include "model/run/not_an_equilibrium.h"
#include "model/run/price_iteration.h"
#include "tests/support/fake_stages.h"
#include "tests/support/recording_observer.h"

#include "tests/support/default_model.h"

namespace {

std::vector<std::string> solve_pass_messages() {
    std::vector<std::string> lines{"Iteration : 0", "Processing Retirement age"};
    for (int age = 100; age >= 65; age -= 5) lines.push_back("Processing age = " + std::to_string(age));
    lines.push_back("Processing Working age");
    for (int age = 60; age >= 20; age -= 5) lines.push_back("Processing age = " + std::to_string(age));
    lines.push_back("start schooling decision");
    lines.push_back("start simulation");
    return lines;
}

const double R0 = static_cast<double>(DEFAULTS.equilibrium.start_interest_rate);
const Prices kStart{21000.0, R0, 0.0};

// One run through backward_induction with the fake stages and a recording observer.
struct OneRun {
    FakeStages fake;
    RunSettings settings;
    RunSummary summary;
    RecordingObserver told;

    Parameters parameters;

    void run(double subsidy = 0.7) {
        backward_induction(subsidy, parameters, settings, fake.stages(), told.observer(), summary);
    }
};

void expect_prices(const Prices& actual, const Prices& expected, const std::string& what) {
    EXPECT_EQ(actual.wage, expected.wage) << what;
    EXPECT_EQ(actual.interest_rate, expected.interest_rate) << what;
    EXPECT_EQ(actual.tax_rate, expected.tax_rate) << what;
}

// Every stage of iteration i (0-based) and after the loop got the prices given.
void expect_stage_prices(const FakeStages& fake, const std::vector<Prices>& in_force, const Prices& after_loop) {
    ASSERT_EQ(fake.gen1_prices.size(), in_force.size());
    ASSERT_EQ(fake.retirement_prices.size(), in_force.size() * RETIRE_PERIODS);
    ASSERT_EQ(fake.working_age_prices.size(), in_force.size() * WORK_PERIODS);
    ASSERT_EQ(fake.schooling_rates.size(), in_force.size());
    for (std::size_t i = 0; i < in_force.size(); ++i) {
        const std::string what = "iteration " + std::to_string(i + 1);
        expect_prices(fake.gen1_prices[i], in_force[i], what + " simulation");
        for (int p = 0; p < RETIRE_PERIODS; ++p) {
            EXPECT_EQ(fake.retirement_prices[i * RETIRE_PERIODS + p].wage, in_force[i].wage) << what;
            EXPECT_EQ(fake.retirement_prices[i * RETIRE_PERIODS + p].interest_rate, in_force[i].interest_rate) << what;
        }
        for (int p = 0; p < WORK_PERIODS; ++p) {
            EXPECT_EQ(fake.working_age_prices[i * WORK_PERIODS + p].wage, in_force[i].wage) << what;
            EXPECT_EQ(fake.working_age_prices[i * WORK_PERIODS + p].interest_rate, in_force[i].interest_rate) << what;
        }
        EXPECT_EQ(fake.schooling_rates[i], in_force[i].interest_rate) << what;
    }
    ASSERT_EQ(fake.transfer_prices.size(), 1u);
    ASSERT_EQ(fake.gen2_prices.size(), 1u);
    EXPECT_EQ(fake.transfer_prices[0].wage, after_loop.wage);
    EXPECT_EQ(fake.transfer_prices[0].interest_rate, after_loop.interest_rate);
    EXPECT_EQ(fake.gen2_prices[0].wage, after_loop.wage);
    EXPECT_EQ(fake.gen2_prices[0].interest_rate, after_loop.interest_rate);
}

} // namespace

TEST(RunSequence, PrintsEveryStageMessageOncePerIterationAndStopsWhenPricesSettle) {
    OneRun r;
    // The second update moves nothing beyond the tolerances, so the run makes two iterations.
    r.fake.updates = {{21500.0, 0.25, 0.01}, {21500.0 + 20.9, 0.25 + 0.0002, 0.01 + 0.00009}};
    r.run();
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i)
        for (const std::string& line : solve_pass_messages()) expected.push_back(line);
    for (const char* line : {"start parental transfer", "Processing age = 50", "Simulate the second generation",
                             "finish simulation, start moment calculation", "finish moment calculation"})
        expected.push_back(line);
    EXPECT_EQ(r.told.progress, expected);
    EXPECT_EQ(r.summary.ge_iterations, 2);
    EXPECT_EQ(r.summary.nan_iteration, 0);
    EXPECT_EQ(r.summary.ended, LoopEnd::settled);
    // Each iteration is handed over as it ends, the moments once; a run that settles warns of nothing.
    ASSERT_EQ(r.told.iterations.size(), 2u);
    EXPECT_EQ(r.told.iterations[0].iteration, 1);
    EXPECT_EQ(r.told.iterations[1].updated.wage, 21500.0 + 20.9);
    ASSERT_EQ(r.told.moments.size(), 1u);
    EXPECT_EQ(r.told.moments[0].income_gini, 28.0);
    EXPECT_TRUE(r.told.warnings.empty());
}

// A record with a whole backward pass: it runs in place of the per-period
// entries, once per iteration, after both shapes and the progress lines of
// its periods, so the run says the same lines in the same order.
TEST(RunSequence, AWholeBackwardPassReplacesThePeriodsAndKeepsTheLines) {
    FakeStages fake;
    fake.updates = {{21500.0, 0.25, 0.01}, {21500.0 + 20.9, 0.25 + 0.0002, 0.01 + 0.00009}};
    ModelStages stages = fake.stages();
    RecordingObserver told;
    int shaped = 0;
    stages.shape_retirement = stages.shape_working_age = [&](ModelStorage&) { ++shaped; };
    std::vector<Prices> pass_prices;
    std::vector<std::size_t> lines_before_pass;
    stages.backward_pass = [&](const Model&, ModelStorage&, const Prices& p, int iter) {
        EXPECT_EQ(iter, 0);
        EXPECT_EQ(shaped, 2 * static_cast<int>(pass_prices.size() + 1));
        pass_prices.push_back(p);
        lines_before_pass.push_back(told.progress.size());
    };
    RunSummary summary;
    backward_induction(0.7, Parameters{}, RunSettings{}, stages, told.observer(), summary);
    EXPECT_TRUE(fake.retirement_prices.empty());
    EXPECT_TRUE(fake.working_age_prices.empty());
    ASSERT_EQ(pass_prices.size(), 2u);
    expect_prices(pass_prices[0], kStart, "first pass");
    expect_prices(pass_prices[1], fake.updates[0], "second pass");
    const std::vector<std::string> pass = solve_pass_messages();
    const std::size_t before_schooling = pass.size() - 2; // "start schooling decision", "start simulation"
    EXPECT_EQ(lines_before_pass, (std::vector<std::size_t>{before_schooling, pass.size() + before_schooling}));
    ASSERT_GE(told.progress.size(), 2 * pass.size());
    EXPECT_EQ(std::vector<std::string>(told.progress.begin(), told.progress.begin() + pass.size()), pass);
}

TEST(RunSequence, ConvergenceTestsAreStrict) {
    // After a first update A, a second update that moves each price by at most its
    // tolerance settles the loop; a larger move in any one price needs a third iteration.
    EXPECT_EQ(0.001 * R0, 0.00021699999272823333);
    const Prices a{21500.0, 0.25, 0.01};
    struct Case { Prices second; int iterations; LoopEnd ended; };
    const Case cases[] = {
        {{a.wage + 21.0, a.interest_rate, a.tax_rate}, 2, LoopEnd::settled},     // equal to the wage tolerance: settled
        {{a.wage + 21.5, a.interest_rate, a.tax_rate}, 3, LoopEnd::settled},     // wage moved too far
        {{a.wage, a.interest_rate + 0.0003, a.tax_rate}, 3, LoopEnd::settled},   // interest rate moved too far
        {{a.wage, a.interest_rate, a.tax_rate + 0.00011}, 3, LoopEnd::settled},  // tax rate moved too far
        {{NAN, a.interest_rate, a.tax_rate}, 2, LoopEnd::not_a_number},        // a comparison with NaN is false
    };
    for (const Case& c : cases) {
        OneRun r;
        r.fake.updates = {a, c.second};
        r.run();
        EXPECT_EQ(r.summary.ge_iterations, c.iterations) << c.second.wage << " " << c.second.interest_rate << " " << c.second.tax_rate;
        EXPECT_EQ(r.summary.nan_iteration, std::isnan(c.second.wage) ? 2 : 0);
        EXPECT_EQ(r.summary.ended, c.ended);
        ASSERT_EQ(r.summary.path.size(), static_cast<std::size_t>(c.iterations));
        EXPECT_FALSE(r.summary.path[0].settled);
        EXPECT_EQ(r.summary.path.back().settled, c.ended == LoopEnd::settled) << "NaN never meets the tests";
    }
}

TEST(RunLoop, UndampedPricesAreTheUpdateItselfAndTheStagesAfterTheLoopGetThePricesInForce) {
    // used + 1*(updated - used) loses the tiny interest rate (0.217 + (1e-20 - 0.217) is 0),
    // so only the update itself passes it on.
    ASSERT_NE(R0 + 1.0 * (1e-20 - R0), 1e-20);
    OneRun r;
    r.fake.updates = {{22000.0, 1e-20, 0.005}, {21950.0, 2e-20, 0.00501}, {21940.0, 3e-20, 0.00502}};
    r.run();
    ASSERT_EQ(r.summary.ge_iterations, 3);
    const std::vector<Prices> in_force{{21000.0, R0, 0.0}, {22000.0, 1e-20, 0.005}, {21950.0, 2e-20, 0.00501}};
    // The last update (21940) is only printed and tested.
    expect_stage_prices(r.fake, in_force, in_force.back());
    expect_prices(r.summary.prices, in_force.back(), "summary");
    EXPECT_EQ(r.summary.updated.wage, 21940.0);
}

TEST(RunLoop, DampedPricesMoveByTheDampingAndTheTestsCompareTheRawUpdate) {
    OneRun r;
    r.settings.damping = 0.5;
    // The update never moves, so every difference halves each iteration; the interest
    // rate's (0.033 at first) is the last to come within its tolerance, at iteration 9.
    // Comparing the damped step instead (half the difference) would stop at iteration 8.
    r.fake.updates = {{22000.0, 0.25, 0.01}};
    r.run();
    ASSERT_EQ(r.summary.ge_iterations, 9);
    std::vector<Prices> in_force{{21000.0, R0, 0.0}};
    for (int i = 1; i < 9; ++i) {
        const Prices& used = in_force.back();
        in_force.push_back({used.wage + 0.5 * (22000.0 - used.wage), used.interest_rate + 0.5 * (0.25 - used.interest_rate),
                            used.tax_rate + 0.5 * (0.01 - used.tax_rate)});
    }
    EXPECT_EQ(in_force[1].wage, 21500.0);
    EXPECT_EQ(in_force[7].wage, 22000.0 - 1000.0 / 128);
    expect_stage_prices(r.fake, in_force, in_force.back());
    EXPECT_EQ(r.summary.ended, LoopEnd::settled);
    // The observer and the path get the raw update.
    ASSERT_EQ(r.told.iterations.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r.told.iterations[i].updated.wage, 22000.0);
        EXPECT_EQ(r.summary.path[i].updated.wage, 22000.0);
        expect_prices(r.summary.path[i].prices, in_force[i], "path");
    }
}

TEST(RunLoop, TheIterationCapEndsALoopThatDoesNotSettleAndTheRunGoesOn) {
    OneRun r;
    r.settings.max_iterations = 3;
    r.fake.updates = {{22000.0, 0.25, 0.01}, {21000.0, 0.3, 0.02}, {22000.0, 0.25, 0.01}, {21000.0, 0.3, 0.02}};
    r.run();
    EXPECT_EQ(r.summary.ge_iterations, 3);
    EXPECT_EQ(r.summary.ended, LoopEnd::iteration_cap);
    EXPECT_EQ(r.summary.nan_iteration, 0);
    EXPECT_EQ(r.fake.update_calls, 3);
    expect_stage_prices(r.fake, {{21000.0, R0, 0.0}, {22000.0, 0.25, 0.01}, {21000.0, 0.3, 0.02}},
                        {21000.0, 0.3, 0.02});
    EXPECT_EQ(r.told.progress.back(), "finish moment calculation");
    EXPECT_EQ(r.told.iterations.size(), 3u);
    EXPECT_EQ(r.told.moments.size(), 1u);
    ASSERT_EQ(r.told.warnings.size(), 1u);
    EXPECT_EQ(r.told.warnings[0], "the run with subsidy 0.7 stopped at the cap of 3 iterations without settling: last "
                                  "price differences |W2 - wage| = 1000, |R2 - interest rate| = 0.04999999999999999, "
                                  "|TAX2 - tax rate| = 0.01, so its moments are not an equilibrium");

    // A cap of 1 still makes the first iteration; a run that settles at the cap is settled.
    OneRun once;
    once.settings.max_iterations = 1;
    once.fake.updates = {kStart};
    once.run();
    EXPECT_EQ(once.summary.ge_iterations, 1);
    EXPECT_EQ(once.summary.ended, LoopEnd::settled);
}

TEST(RunLoop, OwnerCapitalTermReachesTheSimulation) {
    OneRun r;
    r.settings.owner_capital = OwnerCapital::own_minus_business;
    r.fake.updates = {{22000.0, 0.25, 0.01}, {22000.0, 0.25, 0.01}};
    r.run();
    EXPECT_EQ(r.fake.gen1_owner_capital,
              std::vector<OwnerCapital>(2, OwnerCapital::own_minus_business));
}

TEST(RunSequence, PricesThatStopBeingNumbersEndTheLoopAndTheRunWarnsOnce) {
    OneRun r;
    r.fake.real_price_update = true;
    r.fake.aggregates = {-1.0e6, 5.0e4, 1.0e9, 0.0}; // negative capital: pow gives NaN
    r.run(0.9999999999999999);
    EXPECT_EQ(r.summary.ge_iterations, 1);
    EXPECT_EQ(r.summary.nan_iteration, 1);
    EXPECT_EQ(r.summary.ended, LoopEnd::not_a_number);
    EXPECT_EQ(r.told.moments.size(), 1u) << "the run goes on to its moments";
    EXPECT_EQ(r.told.warnings, std::vector<std::string>{"the run with subsidy 0.9999999999999999 did not reach an "
                                                        "equilibrium: its prices stopped being numbers at iteration 1, "
                                                        "so its moments are not an equilibrium"});
}

TEST(RunSequence, AnInfiniteUpdateEndsTheLoopAsPricesThatStoppedBeingNumbers) {
    OneRun r;
    r.fake.real_price_update = true;
    r.fake.aggregates = {1.0e6, 0.0, 1.0e9, 0.0}; // no labour: the wage's update is infinite
    r.run(0.5);
    ASSERT_FALSE(r.summary.path.empty());
    EXPECT_FALSE(std::isfinite(r.summary.path.front().updated.wage));
    EXPECT_EQ(r.summary.nan_iteration, 1);
    EXPECT_EQ(r.summary.ended, LoopEnd::not_a_number);
    ASSERT_FALSE(r.told.warnings.empty());
    EXPECT_EQ(r.told.warnings.front(), "the run with subsidy 0.5 did not reach an equilibrium: its prices stopped "
                                       "being numbers at iteration 1, so its moments are not an equilibrium");
}

TEST(RunLoop, PricesInForceThatWouldRepeatEndTheRunAsACycle) {
    // Undamped, the updates A, B, A, ... put start, A, B in force; A would come again.
    const Prices a{22000.0, 0.25, 0.01}, b{21000.0, 0.3, 0.02};
    OneRun r;
    r.fake.updates = {a, b, a, b, a};
    r.run(0.8);
    EXPECT_EQ(r.fake.update_calls, 3) << "the repeat is not computed again";
    expect_stage_prices(r.fake, {kStart, a, b}, b);
    EXPECT_EQ(r.summary.ended, LoopEnd::cycle);
    EXPECT_EQ(r.summary.ge_iterations, 3);
    EXPECT_EQ(r.summary.cycle_length, 2);
    EXPECT_EQ(r.summary.nan_iteration, 0);
    EXPECT_FALSE(is_equilibrium(r.summary));
    EXPECT_EQ(r.told.iterations.size(), 3u);
    EXPECT_EQ(r.told.moments.size(), 1u) << "the run goes on to its moments";
    EXPECT_EQ(r.told.warnings, std::vector<std::string>{"the run with subsidy 0.8 is caught in a cycle: the prices in "
                                                        "force at iteration 4 would repeat those of iteration 2 (cycle "
                                                        "length 2, step 1), so it stopped without settling and its "
                                                        "moments are not an equilibrium"});
}

TEST(RunLoop, TheStepAndHowThePricesWereFormedAreRecordedPerIteration) {
    OneRun r;
    r.settings.damping_rule = DampingRule::adaptive;
    r.settings.damping = AUTO_START_STEP;
    r.fake.updates = {{22000.0, 0.25, 0.01}};
    r.run();
    ASSERT_EQ(r.summary.ge_iterations, 9) << "the constant update halves every difference, as with damping 1/2";
    for (const IterationRecord& it : r.summary.path) {
        EXPECT_EQ(it.step, 0.5);
        EXPECT_EQ(it.prices_from, it.iteration == 1 ? PricesFrom::start : PricesFrom::damped);
    }
}

TEST(RunLoop, AcceleratedPricesWhoseUpdateIsNotANumberDoNotMakeTheRunFail) {
    // Iteration 3's accelerated prices get an update that is not a number; the
    // fallback from iteration 2 is a fixed point.
    const Prices a{22000.0, 0.25, 0.01}, b{21400.0, 0.24, 0.008};
    const Prices p2 = damped_step(kStart, a, 0.5);
    const Prices p4 = damped_step(p2, b, 0.5);
    OneRun accelerated;
    accelerated.settings.equilibrium = EquilibriumMethod::anderson;
    accelerated.settings.damping = 0.5;
    accelerated.fake.updates = {a, b, {NAN, NAN, NAN}, p4};
    accelerated.run();
    ASSERT_EQ(accelerated.summary.path.size(), 4u);
    expect_prices(accelerated.fake.gen1_prices[3], p4, "the fallback");
    EXPECT_EQ(accelerated.summary.path[2].prices_from, PricesFrom::accelerated);
    EXPECT_EQ(accelerated.summary.path[3].prices_from, PricesFrom::fallback);
    EXPECT_EQ(accelerated.summary.ended, LoopEnd::settled);
    EXPECT_EQ(accelerated.summary.nan_iteration, 0);
    EXPECT_TRUE(is_equilibrium(accelerated.summary));
    EXPECT_TRUE(accelerated.told.warnings.empty());

    // The same update at damped prices ends the run.
    OneRun damped;
    damped.settings.damping = 0.5;
    damped.fake.updates = accelerated.fake.updates;
    damped.run();
    EXPECT_EQ(damped.summary.ended, LoopEnd::not_a_number);
    EXPECT_EQ(damped.summary.nan_iteration, 3);
}
