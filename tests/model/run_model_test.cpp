/*
 * Runs the price loop, the subsidy sweep and the report file with cheap lambdas standing in for
 * the model's stages. FakeRun hands out the stage table, and backward_induction or run_sweep
 * drives it. CapturedStream meanwhile diverts the console, and the report goes to a temporary file
 * that some tests close and read back. Failures to open or write the report end the process, so
 * those cases run as death tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/constants.h"
#include "model/report_file.h"
#include "model/run_model.h"

namespace {

// A run sequence with every stage replaced by a recorder; no arrays are allocated.
struct FakeRun {
    // Gets one entry per schooling call, so its length counts iterations summed over the runs.
    std::vector<double> schooling_sweeps;
    std::vector<PriceUpdate> updates; // returned by successive price updates, the last one repeated
    // Runs on across successive backward_induction calls on the same object, so a second run
    // continues the list instead of restarting it.
    int update_calls = 0;
    // Matters only with real_price_update set, because the scripted update ignores its argument.
    Aggregates aggregates{};
    // Read once, inside stages(), so it must be set before that call; the other fields are read
    // when a stage runs.
    bool real_price_update = false;

    // Starts from the real table and overwrites entries, so an entry not assigned here keeps the
    // model's own function. The lambdas capture this, so the FakeRun must outlive the returned
    // table.
    ModelStages stages() {
        ModelStages s = model_stages();
        s.shape_retirement = s.shape_working_age = s.shape_schooling = [](ModelStorage&) {};
        s.retirement_age = s.working_age = [](const ShockProcesses&, ModelStorage&, const SolverPrices&, int, int) {};
        s.schooling = [this](const ShockProcesses&, ModelStorage&, double, double sweep, int) {
            schooling_sweeps.push_back(sweep);
        };
        s.draw_gen1 = [](const ShockProcesses&, Population&) {};
        s.simulate_gen1 = [this](const ShockProcesses&, const ModelStorage&, const Prices&, double, const Population&,
                                 Population&) {
            return Gen1Result{aggregates, 0};
        };
        if (!real_price_update)
            s.update_prices = [this](const Aggregates&) {
                // Clamps to the last entry: with two updates, calls 0, 1, 2 give entries 0, 1, 1.
                // The list needs at least one entry, since on an empty one size() - 1 wraps round
                // and index 0 has no element.
                const PriceUpdate u = updates[std::min<std::size_t>(update_calls, updates.size() - 1)];
                ++update_calls;
                return u;
            };
        s.make_transfer_work = [] { return std::vector<TransferOptions>(); };
        s.parental_transfer = [](const ShockProcesses&, ModelStorage&, std::vector<TransferOptions>&, const SolverPrices&, int,
                                 int) {};
        s.apply_transfers = [](const ModelStorage&, const ShockProcesses&, const std::vector<TransferOptions>&, Population&,
                               std::vector<int>&) {
            return 0L;
        };
        s.simulate_gen2 = [](const ShockProcesses&, const ModelStorage&, double, double, const Population&,
                             const std::vector<int>&, Population&) { return 0L; };
        s.write_moments = [](std::ostream& out, const Population&, const Population&, const ModelStorage&,
                             const ShockProcesses&) {
            out << "moments" << std::endl;
        };
        return s;
    }
};

// The process id keeps test processes running side by side from sharing a file.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "run_model_test_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened reads as an empty string, so it looks the same as an empty file.
// Callers close the report first so that buffered text is on disk.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds a stream's output for the length of a scope. The destructor body runs before the members
// are destroyed, so the stream has its old buffer back before captured goes away.
struct CapturedStream {
    std::ostream& stream;
    // Must stay declared before saved: members are initialised in declaration order, and the
    // initialiser of saved already uses this buffer.
    std::stringstream captured;
    std::streambuf* saved;
    // The one rdbuf call both installs the new buffer and returns the old one.
    explicit CapturedStream(std::ostream& s) : stream(s), saved(s.rdbuf(captured.rdbuf())) {}
    ~CapturedStream() { stream.rdbuf(saved); }
};

// One pass gives 22 lines, with 8 ages from 100 to 65 and 9 from 60 to 20. The first line says 0
// in each pass, so it does not count price iterations.
std::vector<std::string> solve_pass_messages() {
    std::vector<std::string> lines{"Iteration : 0", "Processing Retirement age"};
    for (int age = 100; age >= 65; age -= 5) lines.push_back("Processing age = " + std::to_string(age));
    lines.push_back("Processing Working age");
    for (int age = 60; age >= 20; age -= 5) lines.push_back("Processing age = " + std::to_string(age));
    lines.push_back("start schooling decision");
    lines.push_back("start simulation");
    return lines;
}

// A final newline adds no empty entry, so comparing the result cannot tell whether the text ended
// in one.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Used as the sole update, it settles a run in its first iteration.
const PriceUpdate kStart{21000.0, static_cast<double>(R_ORIGINAL), 0.0};

} // namespace

TEST(RunSequence, PrintsEveryStageMessageOncePerIterationAndStopsWhenPricesSettle) {
    FakeRun fake;
    // The second update moves nothing beyond the tolerances, so the run makes two iterations.
    fake.updates = {{21500.0, 0.25, 0.01}, {21500.0 + 20.9, 0.25 + 0.0002, 0.01 + 0.00009}};
    ReportFile report;
    open_report(report, temp_path("sequence.txt"));
    RunSummary summary;
    std::string out;
    {
        CapturedStream cout(std::cout);
        backward_induction(0.7, report, summary, fake.stages());
        out = cout.captured.str();
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i)
        for (const std::string& line : solve_pass_messages()) expected.push_back(line);
    for (const char* line : {"start parental transfer", "Processing age = 50", "Simulate the second generation",
                             "finish simulation, start moment calculation", "finish moment calculation"})
        expected.push_back(line);
    EXPECT_EQ(split_lines(out), expected);
    EXPECT_EQ(summary.ge_iterations, 2);
    EXPECT_EQ(summary.nan_iteration, 0);
    report.stream.close();
    // Default stream precision gives six significant digits, hence 21520.9 and 0.2502. The second
    // update is written too, although it is the one that settles the loop.
    EXPECT_EQ(read_file(report.path), "W2 = 21500, R2 = 0.25, TAX2 = 0.01\nW2 = 21520.9, R2 = 0.2502, TAX2 = 0.01009\nmoments\n");
}

TEST(RunSequence, ConvergenceTestsAreStrict) {
    // After a first update A, a second update that moves each price by at most its
    // tolerance settles the loop; a larger move in any one price needs a third iteration.
    EXPECT_EQ(0.001 * static_cast<double>(R_ORIGINAL), 0.00021699999272823333);
    const PriceUpdate a{21500.0, 0.25, 0.01};
    // A third iteration receives the second update again, because FakeRun repeats its last entry.
    // A wage of 21521.5 is 21.5 away from 21500 and goes on, then differs by 0 and stops at 3.
    struct Case { PriceUpdate second; int iterations; };
    const Case cases[] = {
        {{a.W2 + 21.0, a.R2, a.TAX2}, 2},     // equal to the wage tolerance: settled
        {{a.W2 + 21.5, a.R2, a.TAX2}, 3},     // wage moved too far
        {{a.W2, a.R2 + 0.0003, a.TAX2}, 3},   // interest rate moved too far
        {{a.W2, a.R2, a.TAX2 + 0.00011}, 3},  // tax rate moved too far
        {{NAN, a.R2, a.TAX2}, 2},             // a comparison with NaN is false
    };
    for (const Case& c : cases) {
        FakeRun fake;
        fake.updates = {a, c.second};
        ReportFile report;
        open_report(report, temp_path("strict.txt"));
        RunSummary summary;
        // Keeps the progress lines off the console; the captured text is not read.
        CapturedStream cout(std::cout);
        backward_induction(0.7, report, summary, fake.stages());
        EXPECT_EQ(summary.ge_iterations, c.iterations) << c.second.W2 << " " << c.second.R2 << " " << c.second.TAX2;
        // Iterations count from 1, and 0 means that the prices stayed numbers.
        EXPECT_EQ(summary.nan_iteration, std::isnan(c.second.W2) ? 2 : 0);
    }
}

TEST(RunSweep, RunsFourTimesTheLastJustBelowOne) {
    FakeRun fake;
    fake.updates = {kStart};
    ReportFile report;
    open_report(report, temp_path("sweep.txt"));
    int status;
    {
        CapturedStream cout(std::cout);
        status = run_sweep(report, fake.stages());
    }
    EXPECT_EQ(status, 0);
    // These are the doubles reached by adding 0.1 repeatedly to 0.7. Computing 0.7 + 3 * 0.1
    // instead would round to exactly 1.0, so the way the sweep steps matters.
    const std::vector<double> expected{0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999};
    // Equality of the whole vector also shows that each run made a single schooling call.
    EXPECT_EQ(fake.schooling_sweeps, expected);
    EXPECT_LT(fake.schooling_sweeps.back(), 1.0);
}

TEST(RunSweep, ARunWhosePricesAreNotNumbersIsReportedAndExitsTwo) {
    FakeRun fake;
    fake.real_price_update = true;
    fake.aggregates = {-1.0e6, 5.0e4, 1.0e9, 0.0}; // negative capital: pow gives NaN
    const std::string path = temp_path("nan.txt");
    ReportFile report;
    open_report(report, path);
    int status;
    std::string err;
    {
        CapturedStream cout(std::cout);
        CapturedStream cerr(std::cerr);
        status = run_sweep(report, fake.stages());
        err = cerr.captured.str();
    }
    EXPECT_EQ(status, 2);
    const std::vector<std::string> lines = split_lines(err);
    // One warning per run: a run without an equilibrium does not stop the sweep, it only changes
    // the exit status.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "household_model: the run with subsidy 0.7 did not reach an equilibrium: its prices stopped "
                        "being numbers at iteration 1, so its moments are not an equilibrium");
    // Needs the subsidy in full precision, as six digits would print it as 1.
    EXPECT_NE(lines[3].find("subsidy 0.9999999999999999 "), std::string::npos);
    // The report itself is written as the runs made it: one price line and the moments per run.
    report.stream.close();
    const std::vector<std::string> written = split_lines(read_file(path));
    // Four runs with two lines each.
    ASSERT_EQ(written.size(), 8u);
    EXPECT_EQ(written[0].rfind("W2 = ", 0), 0u);
    // The line is matched in two pieces so that a NaN printed with a minus sign passes as well.
    EXPECT_NE(written[0].find("nan, R2 = "), std::string::npos);
}

TEST(ReportFile, AnExistingReportIsTruncated) {
    const std::string path = temp_path("existing.txt");
    {
        std::ofstream old(path);
        old << "an earlier run\n";
    }
    ReportFile report;
    open_report(report, path);
    report.stream << "new" << std::endl;
    check_report(report);
    report.stream.close();
    EXPECT_EQ(read_file(path), "new\n");
}

TEST(ReportFileDeathTest, AReportThatCannotBeOpenedStopsBeforeAnyComputation) {
    const std::string path = temp_path("missing-dir/debug_out.txt");
    EXPECT_EXIT(
        {
            ReportFile report;
            open_report(report, path);
        },
        ::testing::ExitedWithCode(1), "cannot open report file .*missing-dir/debug_out.txt: No such file or directory");
}

// The device /dev/full can be opened but refuses writes for lack of space. std::endl forces the
// write out before check_report looks at the stream. The exit with 0 is reached only if
// check_report returns, and then fails the expected code 1.
TEST(ReportFileDeathTest, AFailedWriteStopsAtOnce) {
    const std::string link = temp_path("full.txt");
    // symlink fails if the name already exists, so a leftover link has to go first.
    std::remove(link.c_str());
    ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
    EXPECT_EXIT(
        {
            ReportFile report;
            open_report(report, link);
            report.stream << "W2 = 21000" << std::endl;
            check_report(report);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "cannot write report file .*full.txt: No space left on device");
    // Removes the link itself, not the device it points to.
    std::remove(link.c_str());
}
