/*
 * Checks which subsidies run_subsidies runs, the prices each run starts from, and what it writes
 * and returns when runs settle or do not. The fake stages record the subsidy and prices of each
 * iteration, and the tests choose the price updates that decide whether a run settles. A run
 * settles when an update lies within the tolerances of the prices it was made from; otherwise it
 * ends at the cap or on a price that is not a number, and the status is 2 instead of 0.
 */
#include "app/subsidy_runs.h"

#include "program_base/parameter_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "app/results_files.h"
#include "app/run_options.h"
#include "program_base/output_file.h"
#include "program_base/results_table.h"
#include "tests/support/captured_stream.h"
#include "tests/support/fake_stages.h"
#include "tests/support/test_files.h"

namespace {

// The model's default start. Tests below compare it with exact equality, so the rate has to be the
// widened float and not 0.217.
const Prices kStart{21000.0, 0.21699999272823334, 0.0};

TEST(SubsidyRuns, RunsTheDefaultFourTimesTheLastJustBelowOne) {
    TempDir dir;
    FakeStages fake;
    // The update equals the start, so each run settles at its first iteration and the fake records
    // one subsidy per run.
    fake.updates = {kStart};
    OutputFile report;
    open_output_file(report, dir.at("report.txt"), "report file");
    int status;
    {
        CapturedStream cout(std::cout);
        status = run_subsidies(default_subsidies(), Parameters{}, RunSettings{}, report, nullptr, fake.stages());
    }
    EXPECT_EQ(status, 0);
    // These are the doubles that adding 0.1 to 0.7 step by step gives. They are compared exactly:
    // the last has to stay below 1.0.
    const std::vector<double> expected{0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999};
    EXPECT_EQ(fake.schooling_subsidies, expected);
    EXPECT_LT(fake.schooling_subsidies.back(), 1.0);
}

TEST(SubsidyRuns, RunsThatAreNotAnEquilibriumAreReportedAndExitTwo) {
    TempDir dir;
    FakeStages fake;
    fake.real_price_update = true;
    fake.aggregates = {-1.0e6, 5.0e4, 1.0e9, 0.0}; // negative capital: pow gives NaN
    OutputFile report;
    open_output_file(report, dir.at("nan.txt"), "report file");
    int status;
    std::string err;
    {
        CapturedStream cout(std::cout);
        CapturedStream cerr(std::cerr);
        status = run_subsidies(default_subsidies(), Parameters{}, RunSettings{}, report, nullptr, fake.stages());
        err = cerr.captured.str();
    }
    EXPECT_EQ(status, 2);
    std::vector<std::string> lines = split_lines(err);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "household_model: the run with subsidy 0.7 did not reach an equilibrium: its prices stopped "
                        "being numbers at iteration 1, so its moments are not an equilibrium");
    EXPECT_NE(lines[3].find("subsidy 0.9999999999999999 "), std::string::npos);
    // The report itself is written as the runs made it: one price line and the moments per run.
    report.stream.flush();
    const std::vector<std::string> written = split_lines(read_file(report.partial_path));
    // Four runs of three lines each: one price line, the moments' header and their values.
    ASSERT_EQ(written.size(), 12u);
    EXPECT_EQ(written[0].rfind("W2 = ", 0), 0u);
    EXPECT_NE(written[0].find("nan, R2 = "), std::string::npos);

    // Capped runs: one line each with the subsidy, the iterations and the last three differences.
    FakeStages capped;
    // The updates run on across runs and the last one repeats. Run 1 goes to 22000 and then to
    // 21000, a difference of 1000 at the cap of 2. Run 2 gets the last update twice, so its second
    // differences are 0 and it settles in the last iteration allowed.
    capped.updates = {{22000.0, 0.25, 0.01}, {21000.0, 0.3, 0.02}};
    RunSettings settings;
    settings.max_iterations = 2;
    {
        CapturedStream cout(std::cout);
        CapturedStream cerr(std::cerr);
        status = run_subsidies({0.25, 0.5}, Parameters{}, settings, report, nullptr, capped.stages());
        err = cerr.captured.str();
    }
    EXPECT_EQ(status, 2);
    lines = split_lines(err);
    ASSERT_EQ(lines.size(), 1u) << "the second run settles";
    EXPECT_EQ(lines[0], "household_model: the run with subsidy 0.25 stopped at the cap of 2 iterations without "
                        "settling: last price differences |W2 - wage| = 1000, |R2 - interest rate| = 0.04999999999999999, "
                        "|TAX2 - tax rate| = 0.01, so its moments are not an equilibrium");
    EXPECT_EQ(capped.schooling_subsidies, (std::vector<double>{0.25, 0.25, 0.5, 0.5}));
}

// The report holds, per run, one price line per iteration (the raw update) and the moment lines.
TEST(SubsidyRuns, TheReportHoldsEachIterationsUpdateAndEachRunsMoments) {
    TempDir dir;
    FakeStages fake;
    // The second update is just within each tolerance of the first: 20.9 of 21, 0.0002 of 0.000217
    // and 0.00009 of 0.0001. So the run settles at iteration 2, and its price line has to show the
    // update, 21520.9, not the wage it was made from, 21500.
    fake.updates = {{21500.0, 0.25, 0.01}, {21500.0 + 20.9, 0.25 + 0.0002, 0.01 + 0.00009}};
    OutputFile report;
    open_output_file(report, dir.at("report.txt"), "report file");
    std::string out;
    {
        CapturedStream cout(std::cout);
        EXPECT_EQ(run_subsidies({0.5}, Parameters{}, RunSettings{}, report, nullptr, fake.stages()), 0);
        out = cout.captured.str();
    }
    EXPECT_EQ(split_lines(out).size(), 2 * 22 + 5u) << "the progress lines on standard output";
    report.stream.flush();
    const std::vector<std::string> lines = split_lines(read_file(report.partial_path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "W2 = 21500, R2 = 0.25, TAX2 = 0.01");
    EXPECT_EQ(lines[1], "W2 = 21520.9, R2 = 0.2502, TAX2 = 0.01009");
    EXPECT_EQ(lines[2].rfind("education choice, career choice, ", 0), 0u);
    EXPECT_EQ(lines[3], "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, "
                        "26, 27, 28");
}

TEST(SubsidyRuns, EachRunStartsFromTheGivenPricesOrWhereTheLatestSettledRunEnded) {
    const Prices given{19000.0, 0.3, 0.01};
    FakeStages fake;
    // Subsidy 0.25 settles at x25, 0.5 never settles (its updates alternate), 0.75 settles at x75.
    const Prices x25{18500.0, 0.32, 0.005}, x75{18000.0, 0.33, 0.015};
    ModelStages stages = fake.stages();
    stages.update_prices = [&](const Model&, const Aggregates&) {
        const double subsidy = fake.schooling_subsidies.back();
        // gen1_prices grows by one each iteration, so odd and even sizes alternate and successive
        // wages lie 2000 apart, far over the tolerance of 21.
        if (subsidy == 0.5) return fake.gen1_prices.size() % 2 ? Prices{17000.0, 0.2, 0.0} : Prices{19000.0, 0.4, 0.03};
        return subsidy == 0.25 ? x25 : x75;
    };
    // First iteration's prices of each run, in order.
    auto starts = [&] {
        // A run is taken to begin where the subsidy changes, so neighbouring runs must have
        // different subsidies or they would count as one. Both records have one entry per
        // iteration, which lets one index serve both.
        std::vector<Prices> first;
        for (std::size_t i = 0; i < fake.schooling_subsidies.size(); ++i)
            if (i == 0 || fake.schooling_subsidies[i] != fake.schooling_subsidies[i - 1])
                first.push_back(fake.gen1_prices[i]);
        return first;
    };
    TempDir dir;
    auto run = [&](const std::vector<double>& subsidies, const RunSettings& settings) {
        OutputFile report;
        open_output_file(report, dir.at("report.txt"), "report file");
        ResultsFiles results;
        open_results_files(results, dir.at("results"), parameters_text(Parameters{}));
        CapturedStream cout(std::cout);
        CapturedStream cerr(std::cerr);
        const int status = run_subsidies(subsidies, Parameters{}, settings, report, &results, stages);
        // Committed so that moments.csv can be read under its final name below.
        commit_output_files(results_outputs(results));
        return status;
    };
    RunSettings settings;
    settings.max_iterations = 4;
    settings.start = StartChoice::previous;
    // Each run with 0.5 stops at the cap, hence status 2. Run 4 still starts at x25, where run 2
    // ended, because run 3 did not settle.
    EXPECT_EQ(run({0.5, 0.25, 0.5, 0.75, 0.5}, settings), 2);
    // The model's start until a run has settled; a run that does not settle is no start.
    const std::vector<Prices> expected{kStart, kStart, x25, x25, x75};
    const std::vector<Prices> previous = starts();
    ASSERT_EQ(previous.size(), expected.size());
    // Each run's row records the start it had.
    const std::vector<std::string> rows = split_lines(read_file(dir.at("results/moments.csv")));
    ASSERT_EQ(rows.size(), 1 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string what = "run " + std::to_string(i + 1);
        EXPECT_EQ(previous[i].wage, expected[i].wage) << what;
        EXPECT_EQ(previous[i].interest_rate, expected[i].interest_rate) << what;
        EXPECT_EQ(previous[i].tax_rate, expected[i].tax_rate) << what;
        // Then the parameter set's hash, the last column.
        const std::string start = csv_number(expected[i].wage) + "," + csv_number(expected[i].interest_rate) + "," +
                                  csv_number(expected[i].tax_rate) + "," + parameters_hash(Parameters{});
        // Only the end of the row is compared, so the check does not depend on the columns before
        // the start prices.
        EXPECT_EQ(rows[i + 1].substr(rows[i + 1].size() - start.size()), start) << what;
    }

    // starts() reads these records from their beginning, so the first batch has to be cleared
    // before the second runs.
    fake.schooling_subsidies.clear();
    fake.gen1_prices.clear();
    settings.start = StartChoice::given;
    settings.start_prices = given;
    // Subsidy 0.25 settles at x25 here too, yet the run after it has to start from the given
    // prices.
    run({0.25, 0.75}, settings);
    for (const Prices& start : starts()) {
        EXPECT_EQ(start.wage, given.wage);
        EXPECT_EQ(start.interest_rate, given.interest_rate);
        EXPECT_EQ(start.tax_rate, given.tax_rate);
    }
}

} // namespace
