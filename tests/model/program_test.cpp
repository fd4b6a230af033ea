/*
 * Drives run_program in-process with fake stages and checks what a caller would observe: the exit
 * status, the text on both output streams and the files left on disk. ProgramRun redirects the
 * streams around the call and keeps the fake, whose recorded prices show whether anything was
 * computed and what the results files must contain. Files go under a TempDir, and the CSV output
 * is split and parsed back so that it can be compared exactly with those recorded prices.
 */
#include "model/program.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "model/command_line.h"
#include "tests/model/fake_stages.h"

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as something written.
bool exists(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0;
}

// The program with fake stages; standard output and error captured.
struct ProgramRun {
    FakeStages fake;
    std::string out, err;
    int status = -1;

    // The capture buffers are local, so the saved ones must be put back before returning;
    // otherwise std::cout and std::cerr would keep pointing at destroyed buffers.
    int run(const std::vector<std::string>& args) {
        std::stringstream out_capture, err_capture;
        std::streambuf* const saved_out = std::cout.rdbuf(out_capture.rdbuf());
        std::streambuf* const saved_err = std::cerr.rdbuf(err_capture.rdbuf());
        status = run_program(args, fake.stages());
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_err);
        out = out_capture.str();
        err = err_capture.str();
        return status;
    }
};

// Splits on every comma and knows no quoting. An empty field in the middle is kept, but one after
// a final comma is dropped: "a,,b" gives three fields, "a,b," gives two.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

double number(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

TEST(Program, BadCommandLinesExit64BeforeAnythingIsWritten) {
    TempDir dir;
    { std::ofstream(dir.at("a file")) << "x"; }
    const std::string report = dir.at("report.txt");
    struct Case { std::vector<std::string> args; std::string option; };
    // A regular file stands where two of the results directories would have to be. The last case
    // pairs a usable directory with a bad option, so creating the directory before all options are
    // checked would show up below.
    const Case cases[] = {
        {{"--damping", "0"}, "--damping"},
        {{"--subsidies", "0.7,,0.9"}, "--subsidies"},
        {{"--owner-capital", "sideways"}, "--owner-capital"},
        {{"--threads", "0"}, "--threads"},
        {{"--results", dir.at("a file")}, "--results"},
        {{"--results", dir.at("a file/below")}, "--results"},
        {{"--results", dir.at("new"), "--max-iterations", "0"}, "--max-iterations"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // A usable report path goes into every case, so that the report's absence afterwards means
        // something.
        args.insert(args.begin(), {"--report", report});
        ProgramRun program;
        EXPECT_EQ(program.run(args), 64) << c.option;
        const std::vector<std::string> lines = split_lines(program.err);
        // Fatal on a mismatch, because the next checks index both lines.
        ASSERT_EQ(lines.size(), 2u) << program.err;
        EXPECT_EQ(lines[0].rfind("household_model: " + c.option + ": ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "Try 'household_model --help'.");
        EXPECT_EQ(program.out, "");
        EXPECT_TRUE(program.fake.gen1_prices.empty()) << "nothing computed";
        EXPECT_FALSE(exists(report) || exists(report + ".partial") || exists(dir.at("new"))) << "nothing written";
    }
}

TEST(Program, HelpAndVersionPrintAndExitZero) {
    ProgramRun help;
    EXPECT_EQ(help.run({"--help"}), 0);
    EXPECT_EQ(help.out, usage_text());
    EXPECT_NE(help.out.find("--owner-capital"), std::string::npos);
    EXPECT_EQ(help.err, "");
    ProgramRun version;
    EXPECT_EQ(version.run({"--version"}), 0);
    EXPECT_EQ(version.out, "household_model 1.0.0\n");
    EXPECT_TRUE(version.fake.gen1_prices.empty());
}

TEST(Program, ThreadsOptionSetsTheSolverThreadCount) {
    // The thread count outlives the run, so it is restored for later tests. The checks in between
    // are non-fatal, so the restore is reached even when they fail.
    const int saved = omp_get_max_threads();
    TempDir dir;
    ProgramRun program;
    EXPECT_EQ(program.run({"--threads", "3", "--subsidies", "0.5", "--report", dir.at("r.txt")}), 0) << program.err;
    EXPECT_EQ(omp_get_max_threads(), 3);
    omp_set_num_threads(saved);
}

TEST(Program, ResultsFilesHoldEveryIterationAndRunAndReadBackToTheSameDoubles) {
    TempDir dir;
    const std::string results = dir.at("results/one");
    ProgramRun program;
    // One third has no finite decimal form, so a wage printed with too few digits would not read
    // back equal.
    program.fake.updates = {{22000.0, 0.25, 0.01}, {21000.0 + 1.0 / 3.0, 0.3, 0.02}};
    const std::vector<std::string> args = {"--subsidies", "0.25,0.5", "--damping", "0.5", "--owner-capital",
                                           "own-minus-business", "--report", dir.at("report.txt"), "--results",
                                           results};
    ASSERT_EQ(program.run(args), 0) << program.err;
    EXPECT_FALSE(exists(results + "/ge_path.csv.partial") || exists(results + "/moments.csv.partial"));

    const std::vector<std::string> path = split_lines(read_file(results + "/ge_path.csv"));
    const std::vector<Prices>& handed = program.fake.gen1_prices;
    // A header, then one row for each time the first generation was handed prices; row r therefore
    // belongs to handed[r - 1].
    ASSERT_EQ(path.size(), 1 + handed.size());
    EXPECT_EQ(csv_fields(path[0]).size(), 18u);
    int run = 1;
    for (std::size_t row = 1; row < path.size(); ++row) {
        const std::vector<std::string> f = csv_fields(path[row]);
        ASSERT_EQ(f.size(), 18u);
        // Field 6 starts again at 1 with each run. The first data row is excluded because run
        // already begins at 1.
        if (row > 1 && f[6] == "1") ++run;
        EXPECT_EQ(f[1], std::to_string(run));
        EXPECT_EQ(f[3], "own-minus-business");
        // The prices in force are the ones the simulation was handed, to the last bit.
        EXPECT_EQ(number(f[7]), handed[row - 1].wage) << path[row];
        EXPECT_EQ(number(f[8]), handed[row - 1].interest_rate) << path[row];
        EXPECT_EQ(number(f[9]), handed[row - 1].tax_rate) << path[row];
    }
    EXPECT_EQ(run, 2);
    // The second data row holds the fake's second wage as returned, before the damping of 0.5 is
    // applied to it.
    EXPECT_EQ(number(csv_fields(path[2])[10]), 21000.0 + 1.0 / 3.0) << "the raw update";

    const std::vector<std::string> moments = split_lines(read_file(results + "/moments.csv"));
    ASSERT_EQ(moments.size(), 3u);
    const std::vector<std::string> first = csv_fields(moments[1]);
    ASSERT_EQ(first.size(), 42u);
    // Semicolons keep the settings within one CSV field. The iteration limit appears although the
    // command line did not give it.
    EXPECT_EQ(first[0], "subsidy=0.25;owner_capital=own-minus-business;damping=0.5;max_iterations=1000");
    EXPECT_EQ(first[7], "settled");
    // The expected moments are 1, 2, 3 and so on from field 14, so a shifted or swapped column
    // fails.
    for (int i = 0; i < MOMENT_COUNT; ++i) EXPECT_EQ(number(first[14 + i]), i + 1.0);
    EXPECT_EQ(csv_fields(moments[2])[1], "2");
}

} // namespace
