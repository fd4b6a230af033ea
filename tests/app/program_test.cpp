/*
 * Runs the whole program in-process through run_program, with fake model stages in place of the
 * real computation, and checks exit statuses, messages and the files left behind. ProgramRun
 * captures both standard streams, while the fakes record the prices they were handed, which shows
 * whether and how far a run computed. Tests that need to act in mid-run wrap or replace single
 * stages. The later tests follow the report's life: partial file while running, rename at the end,
 * and the earlier report kept when the program fails. Those that kill the process, close a
 * descriptor or set resource limits do so in a child.
 */
#include "app/program.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/command_line.h"
#include "program_base/output_error.h"
#include "program_base/output_file.h"
#include "program_base/parameter_file.h"
#include "program_base/process_setup.h"
#include "program_base/results_table.h"
#include "program_base/thread_stacks.h"
#include "solver/parallel_cells.h"
#include "tests/support/address_space_limit.h"
#include "tests/support/fake_stages.h"
#include "tests/support/test_files.h"

namespace {

// Uses lstat, so a link counts as existing even when its target does not.
bool exists(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0;
}

// The program with fake stages; standard output and error captured.
struct ProgramRun {
    // Lives as long as the run's results, so a test can look at what the stages recorded after the
    // program has returned.
    FakeStages fake;
    std::string out, err;
    int status = -1;

    int run(const std::vector<std::string>& args) { return run(args, fake.stages()); }
    int run(const std::vector<std::string>& args, const ModelStages& stages) {
        // The streams write into these local buffers during the run. The saved buffers have to go
        // back before this function returns, or std::cout and std::cerr would point at destroyed
        // objects.
        std::stringstream out_capture, err_capture;
        std::streambuf* const saved_out = std::cout.rdbuf(out_capture.rdbuf());
        std::streambuf* const saved_err = std::cerr.rdbuf(err_capture.rdbuf());
        status = run_program(args, stages);
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_err);
        out = out_capture.str();
        err = err_capture.str();
        return status;
    }
};

// A plain split at commas with no quoting, which works because the fields contain none; the run's
// description separates its parts with semicolons. An empty last field would be dropped, as
// getline finds nothing after the final comma, so the counts below rely on a last column that is
// filled.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// Text with enough digits converts back to the same double, which lets the tests compare with
// EXPECT_EQ and no tolerance. Text that is not a number gives 0.
double number(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

TEST(Program, BadCommandLinesExit64BeforeAnythingIsWritten) {
    TempDir dir;
    { std::ofstream(dir.at("a file")) << "x"; }
    const std::string report = dir.at("report.txt");
    // The option is the one the message has to name, which for a clash between two paths is the
    // one blamed and not both.
    struct Case { std::vector<std::string> args; std::string option; };
    const Case cases[] = {
        {{"--damping", "0"}, "--damping"},
        {{"--subsidies", "0.7,,0.9"}, "--subsidies"},
        {{"--owner-capital", "sideways"}, "--owner-capital"},
        {{"--threads", "0"}, "--threads"},
        {{"--results", dir.at("a file")}, "--results"},
        {{"--results", dir.at("a file/below")}, "--results"},
        {{"--results", dir.at("new"), "--max-iterations", "0"}, "--max-iterations"},
        // The paths are judged together, before any is made.
        {{"--report", dir.at("new"), "--results", dir.at("new")}, "--report"},
        {{"--report", dir.at("new/moments.csv"), "--results", dir.at("new")}, "--report"},
        {{"--report", "/dev/null"}, "--report"},
        {{"--results", dir.at("new/../other")}, "--results"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Rows without a report path of their own get one inside the temporary directory, placed
        // in front so that the arguments under test keep their order.
        if (std::find(args.begin(), args.end(), "--report") == args.end()) args.insert(args.begin(), {"--report", report});
        ProgramRun program;
        EXPECT_EQ(program.run(args), 64) << c.option;
        const std::vector<std::string> lines = split_lines(program.err);
        ASSERT_EQ(lines.size(), 2u) << program.err;
        // rfind with position 0 can only match at the start, so this tests the prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(lines[0].rfind("household_model: " + c.option + ": ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "Try 'household_model --help'.");
        EXPECT_EQ(program.out, "");
        EXPECT_TRUE(program.fake.gen1_prices.empty()) << "nothing computed";
        // The one entry is the file made at the top of the test, so neither a report nor a results
        // directory, finished or partial, may have appeared.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "nothing written";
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

// Asks the thread library for the calling thread's real stack size, so each thread has to call it
// for itself.
std::size_t own_stack_bytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    ::pthread_getattr_np(::pthread_self(), &attributes);
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
    return bytes;
}

// Whatever `ulimit -s` says: the stages run on the model thread and on workers whose stacks the program sets.
TEST(Program, TheStagesRunOnTheThreadsAndStacksTheProgramSets) {
    // With either variable set, the worker stacks need not have the sizes expected below.
    if (std::getenv("OMP_STACKSIZE") || std::getenv("GOMP_STACKSIZE")) GTEST_SKIP() << "the environment names the stacks";
    TempDir dir;
    ProgramRun program;
    ModelStages stages = program.fake.stages();
    const pthread_t caller = ::pthread_self();
    // Starts as true so that the test also fails if the stage is never reached.
    bool on_the_caller = true;
    std::vector<std::size_t> stacks;
    const auto retirement = stages.retirement_age;
    stages.retirement_age = [&](const Model& model, ModelStorage& st, const Prices& p, int a, int b) {
        on_the_caller = ::pthread_equal(caller, ::pthread_self());
        // Sized before the parallel region starts, because the threads then write at the same
        // time, each to its own element, and the vector must not grow under them.
        stacks.assign(omp_get_max_threads(), 0);
#pragma omp parallel
        stacks[omp_get_thread_num()] = own_stack_bytes();
        retirement(model, st, p, a, b);
    };
    EXPECT_EQ(program.run({"--threads", "3", "--subsidies", "0.5", "--report", dir.at("r.txt")}, stages), 0) << program.err;
    EXPECT_FALSE(on_the_caller);
    // Element 0 is the model thread, which leads the team. Its stack grows with the team: for
    // --threads 3 it is the base size plus three times the share per thread. The other two are
    // workers of fixed size.
    EXPECT_EQ(stacks, (std::vector<std::size_t>{MODEL_THREAD_STACK_BYTES + 3 * TEAM_START_BYTES_PER_THREAD,
                                                WORKER_STACK_BYTES, WORKER_STACK_BYTES}));
}

// OMP_NUM_THREADS (the runtime's default) above the most the program runs is
// capped with a line; --threads above it is refused (tests/app/command_line_test.cpp).
TEST(Program, ThreadsAboveTheMaximumAreCappedWithALine) {
    // The setting outlasts the test, so it is saved here and put back at the end; otherwise later
    // tests would start with 5000 threads.
    const int saved = omp_get_max_threads();
    TempDir dir;
    ProgramRun program;
    ModelStages stages = program.fake.stages();
    int team = 0;
    const auto retirement = stages.retirement_age;
    stages.retirement_age = [&](const Model& model, ModelStorage& st, const Prices& p, int a, int b) {
        team = omp_get_max_threads();
        retirement(model, st, p, a, b);
    };
    // Sets the runtime's default directly, since the environment variable is read when the runtime
    // starts. The program gets no --threads, so this number is what it finds.
    omp_set_num_threads(5000);
    EXPECT_EQ(program.run({"--subsidies", "0.5", "--report", dir.at("r.txt")}, stages), 0);
    EXPECT_EQ(team, 1024);
    EXPECT_EQ(program.err, "household_model: OMP_NUM_THREADS asks for 5000 threads, more than the 1024 the program "
                           "runs; it runs 1024\n");
    omp_set_num_threads(saved);
}

TEST(Program, ResultsFilesHoldEveryIterationAndRunAndReadBackToTheSameDoubles) {
    TempDir dir;
    // Neither level of this path exists yet, so the program has to make both directories.
    const std::string results = dir.at("results/one");
    ProgramRun program;
    // Each entry is the wage, interest rate and tax rate that the fake stages return as an update.
    // A third has no finite decimal form, so a file written with too few digits would not read
    // back to the same double.
    program.fake.updates = {{22000.0, 0.25, 0.01}, {21000.0 + 1.0 / 3.0, 0.3, 0.02}};
    const std::vector<std::string> args = {"--subsidies", "0.25,0.5", "--damping", "0.5", "--owner-capital",
                                           "own-minus-business", "--report", dir.at("report.txt"), "--results",
                                           results};
    ASSERT_EQ(program.run(args), 0) << program.err;
    EXPECT_FALSE(exists(results + "/ge_path.csv.partial") || exists(results + "/moments.csv.partial"));

    const std::vector<std::string> path = split_lines(read_file(results + "/ge_path.csv"));
    const std::vector<Prices>& handed = program.fake.gen1_prices;
    const std::string hash = parameters_hash(Parameters{});
    // One row for each time the simulation was handed prices, after the header. This lets row n be
    // compared with entry n - 1 below.
    ASSERT_EQ(path.size(), 1 + handed.size());
    EXPECT_EQ(path[0], GE_PATH_HEADER);
    int run = 1;
    for (std::size_t row = 1; row < path.size(); ++row) {
        const std::vector<std::string> f = csv_fields(path[row]);
        ASSERT_EQ(f.size(), 26u);
        // Column 6 counts iterations within a run and starts again at 1, so a 1 after the first
        // row marks the next run.
        if (row > 1 && f[6] == "1") ++run;
        EXPECT_EQ(f[1], std::to_string(run));
        EXPECT_EQ(f[3], "own-minus-business");
        EXPECT_EQ(f.back(), hash);
        // The prices in force are the ones the simulation was handed, to the last bit.
        EXPECT_EQ(number(f[7]), handed[row - 1].wage) << path[row];
        EXPECT_EQ(number(f[8]), handed[row - 1].interest_rate) << path[row];
        EXPECT_EQ(number(f[9]), handed[row - 1].tax_rate) << path[row];
    }
    EXPECT_EQ(run, 2);
    // Row 0 is the header, so row 2 is the second iteration, whose update was the second entry
    // given to the fakes.
    EXPECT_EQ(number(csv_fields(path[2])[10]), 21000.0 + 1.0 / 3.0) << "the raw update";

    const std::vector<std::string> moments = split_lines(read_file(results + "/moments.csv"));
    ASSERT_EQ(moments.size(), 3u);
    const std::vector<std::string> first = csv_fields(moments[1]);
    EXPECT_EQ(moments[0], MOMENTS_HEADER);
    ASSERT_EQ(first.size(), 48u);
    // The iteration limit was not on the command line, so the description also records defaults.
    EXPECT_EQ(first[0], "subsidy=0.25;owner_capital=own-minus-business;damping=0.5;max_iterations=1000");
    EXPECT_EQ(first[7], "settled");
    // The fake moments are 1, 2, 3 and so on, so a column that is swapped or shifted shows up as a
    // wrong number.
    for (int i = 0; i < MOMENT_COUNT; ++i) EXPECT_EQ(number(first[14 + i]), i + 1.0);
    EXPECT_EQ(first.back(), hash);
    EXPECT_EQ(csv_fields(moments[2])[1], "2");
    // The parameter set in force lies beside the results.
    EXPECT_EQ(read_file(results + "/parameters.toml"), parameters_text(Parameters{}));

    // A start of one's own is recorded in the method columns of both files.
    const Prices start{21000.0, 0.3, 0.01};
    ProgramRun started;
    // The update equals the starting prices, so the run settles in its first iteration and the
    // path file has one row below its header.
    started.fake.updates = {start};
    ASSERT_EQ(started.run({"--subsidies", "0.25", "--start-prices", "21000,0.3,0.01", "--report", dir.at("report.txt"),
                           "--results", results}),
              0)
        << started.err;
    // Written with 17 significant digits, 0.3 becomes 0.29999999999999999, while 21000 and 0.01
    // keep their short form.
    const std::string method = ",fixed,damped,21000,0.29999999999999999,0.01";
    const std::vector<std::string> started_path = split_lines(read_file(results + "/ge_path.csv"));
    ASSERT_EQ(started_path.size(), 2u);
    EXPECT_EQ(started_path[0], GE_PATH_HEADER);
    const std::string path_end = method + ",1,start," + hash;
    EXPECT_EQ(started_path[1].substr(started_path[1].size() - path_end.size()), path_end);
    const std::vector<std::string> started_moments = split_lines(read_file(results + "/moments.csv"));
    ASSERT_EQ(started_moments.size(), 2u);
    EXPECT_EQ(started_moments[0], MOMENTS_HEADER);
    // The 17 characters are a comma and the 16 of the hash, so the comparison begins exactly where
    // the method columns do.
    EXPECT_EQ(started_moments[1].substr(started_moments[1].size() - method.size() - 17), method + "," + hash);
}

// The defaults, then the file, then each --set in order: a parameter the file and
// --set both give (each a valid value) has the --set value, and of two --set the
// later, in the model the run is handed, in the parameters.toml beside the results
// and in the set --write-parameters writes.
TEST(Program, EachSetAppliesAfterTheParameterFileAndInItsOrder) {
    TempDir dir;
    std::ofstream(dir.at("file.toml")) << "[preferences]\ndiscount_factor = 0.9\n[simulation]\npopulation = 40\n"
                                          "[college_aid]\nscale = 1.5\n";
    // Each parameter tests one step of the order: the scale comes from the file alone, the
    // discount factor goes from 0.9 in the file to 0.85, and the population goes from 40 to 30 and
    // then to 20.
    const std::vector<std::string> parameters = {"--parameters", dir.at("file.toml"),
                                                 "--set", "preferences.discount_factor=0.85",
                                                 "--set", "simulation.population=30",
                                                 "--set", "simulation.population=20"};
    Parameters expected;
    expected.preferences.discount_factor = 0.85f;
    expected.simulation.population = 20;
    expected.college_aid.scale = 1.5;

    ProgramRun program;
    std::vector<Parameters> handed;
    ModelStages stages = program.fake.stages();
    // Replaces the fake's own stage instead of wrapping it, and keeps a copy of the parameters, so
    // they can be checked after the model is gone.
    stages.draw_gen1 = [&](const Model& model, Population&) { handed.push_back(model.parameters); };
    std::vector<std::string> args = parameters;
    args.insert(args.end(), {"--subsidies", "0.5", "--report", dir.at("report.txt"), "--results", dir.at("results")});
    ASSERT_EQ(program.run(args, stages), 0) << program.err;
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(same_parameters(handed[0], expected)) << canonical_parameters(handed[0]);
    const std::string written = read_file(dir.at("results/parameters.toml"));
    EXPECT_EQ(written, parameters_text(expected));
    // The newlines on both sides make this match a whole line. The value is held as 0.85f, whose
    // exact value has more digits, yet the file must show 0.85.
    EXPECT_NE(written.find("\ndiscount_factor = 0.85\n"), std::string::npos);
    EXPECT_NE(written.find("\npopulation = 20\n"), std::string::npos);

    // Only the parameters are asked for here, and they must come out as the same text that a model
    // run puts beside its results.
    ProgramRun writing;
    args = parameters;
    args.insert(args.end(), {"--write-parameters", dir.at("written.toml")});
    ASSERT_EQ(writing.run(args), 0) << writing.err;
    EXPECT_EQ(read_file(dir.at("written.toml")), parameters_text(expected));
}

// --- the report's lifetime ---

// A report directory holding the report of an earlier program.
struct EarlierReport {
    TempDir dir;
    // Members are initialised in the order they are declared, so the directory has to come before
    // the path, and the path before the partial name.
    std::string path = dir.at("debug_out.txt");
    std::string partial = path + ".partial";
    EarlierReport() { std::ofstream(path) << "an earlier good report\n"; }
    std::vector<std::string> args(const std::string& subsidies) const {
        return {"--subsidies", subsidies, "--report", path, "--results", dir.at("results")};
    }
};

// Stages whose second run's moments call `second_run` first.
ModelStages with_second_run(FakeStages& fake, std::function<void()> second_run) {
    // The counter sits behind a shared pointer because a std::function may be copied, and all
    // copies have to count together. It also lets the lambda change the count without being
    // mutable. The hook runs before the second run's moments are computed, when that run's price
    // lines are already in the report but its moment lines are not.
    ModelStages stages = fake.stages();
    auto moments = stages.compute_moments;
    auto calls = std::make_shared<int>(0);
    stages.compute_moments = [=](const Model& model, const Population& a, const Population& b, const ModelStorage& st) {
        if (++*calls == 2) second_run();
        return moments(model, a, b, st);
    };
    return stages;
}

TEST(ProgramReport, ReplacesTheEarlierReportOnlyWhenEveryRunHasFinished) {
    for (const bool equilibrium : {true, false}) {
        EarlierReport report;
        ProgramRun program;
        // A wage that is not a number keeps both runs from settling. The program then ends with
        // status 2, but its report is complete and still replaces the earlier one.
        if (!equilibrium) program.fake.updates = {{NAN, 0.25, 0.01}};
        std::string while_running, partial_while_running;
        const ModelStages stages = with_second_run(program.fake, [&] {
            while_running = read_file(report.path);
            partial_while_running = read_file(report.partial);
        });
        EXPECT_EQ(program.run(report.args("0.25,0.5"), stages), equilibrium ? 0 : 2) << program.err;
        EXPECT_EQ(while_running, "an earlier good report\n");
        // Per run its price lines (one when settled, two on the NaN path) and two moment lines.
        const std::size_t per_run = equilibrium ? 3 : 4;
        // For settled runs this is 2 * 3 - 2 = 4 lines, three from the first run and one price
        // line from the second. On the NaN path it is 2 * 4 - 2 = 6, four and two.
        EXPECT_EQ(split_lines(partial_while_running).size(), 2 * per_run - 2) << "the first run and the second's prices";
        EXPECT_EQ(split_lines(read_file(report.path)).size(), 2 * per_run);
        EXPECT_FALSE(exists(report.partial));
        EXPECT_TRUE(exists(report.dir.at("results/moments.csv")));
    }
}

TEST(ProgramReport, AProgramThatCannotFinishLeavesTheEarlierReportAndItsPartialFile) {
    EarlierReport report;
    ProgramRun program;
    ModelStages stages = program.fake.stages();
    int shaped = 0;
    stages.shape_retirement = [&](ModelStorage&) {
        // The first run passes and the second fails, so there is finished output on disk when the
        // program has to give up.
        if (++shaped == 2) throw ArraysDoNotFit{123};
    };
    EXPECT_EQ(program.run(report.args("0.25,0.5"), stages), 1);
    EXPECT_EQ(program.err, "household_model: the model's arrays do not fit in memory: 123 bytes requested (" +
                               std::to_string(model_storage_bytes()) + " bytes for all value and policy arrays)\n");
    EXPECT_EQ(read_file(report.path), "an earlier good report\n");
    // One price line and two moment lines.
    EXPECT_EQ(split_lines(read_file(report.partial)).size(), 3u) << "what the first run wrote";
    EXPECT_FALSE(exists(report.dir.at("results/moments.csv")));
    // The header and the first run's row. The results files stay under their partial names, just
    // as the report does.
    EXPECT_EQ(split_lines(read_file(report.dir.at("results/moments.csv.partial"))).size(), 2u);
}

// The report is renamed last: a directory planted at its path while the program runs fails
// that rename, and the results files renamed before it are put back.
TEST(ProgramReport, AFailedLastRenamePutsTheEarlierResultsBack) {
    EarlierReport report;
    // Made in advance so that it can hold earlier results, which the test later expects to find
    // unchanged.
    std::filesystem::create_directory(report.dir.at("results"));
    for (const char* name : {"ge_path.csv", "moments.csv"}) std::ofstream(report.dir.at("results/") + name) << "earlier\n";
    ProgramRun program;
    // The directory is planted during the second run because one that was there from the start
    // would be refused as a bad command line, before any computing and with status 64.
    const ModelStages stages = with_second_run(program.fake, [&] {
        std::filesystem::remove(report.path);
        std::filesystem::create_directory(report.path);
    });
    EXPECT_EQ(program.run(report.args("0.25,0.5"), stages), 1);
    EXPECT_EQ(program.err, "household_model: cannot replace report file " + report.path +
                               ": a directory, not a regular file; the files renamed before it were put back\n");
    for (const char* name : {"ge_path.csv", "moments.csv"}) {
        EXPECT_EQ(read_file(report.dir.at("results/") + name), "earlier\n") << name;
        // The header and one row per run (each settles in one iteration) stay in the partial file.
        EXPECT_EQ(split_lines(read_file(report.dir.at("results/") + name + ".partial")).size(), 3u) << name;
    }
    // Two runs of three lines each: the new report is complete and can still be recovered from its
    // partial file.
    EXPECT_EQ(split_lines(read_file(report.partial)).size(), 6u);
}

// The results directory is made before the report's partial file, which may lie in it.
TEST(ProgramReport, TheReportMayBeWrittenInTheResultsDirectoryItMakes) {
    TempDir dir;
    ProgramRun program;
    // Two levels that do not exist yet, so the report can only be opened once the results
    // directory has been made.
    const std::string results = dir.at("new/results");
    EXPECT_EQ(program.run({"--subsidies", "0.5", "--results", results, "--report", results + "/report.txt"}), 0)
        << program.err;
    EXPECT_EQ(split_lines(read_file(results + "/report.txt")).size(), 3u);
    EXPECT_TRUE(exists(results + "/moments.csv"));
}

TEST(ProgramReport, ASecondProgramOnTheSameReportFailsAtOnce) {
    EarlierReport report;
    // Opened directly and held by the test itself, this plays the part of a program that is still
    // running.
    OutputFile first;
    open_output_file(first, report.path, "report file");
    first.stream << "the first program's line" << std::endl;
    ProgramRun second;
    // Status 1 and not 64, because the command line is fine and only the moment is wrong.
    EXPECT_EQ(second.run(report.args("0.5")), 1);
    EXPECT_EQ(second.err, "household_model: another run is writing the report file " + report.partial + "\n");
    EXPECT_TRUE(second.fake.gen1_prices.empty()) << "nothing computed";
    EXPECT_EQ(read_file(report.partial), "the first program's line\n");
    EXPECT_EQ(read_file(report.path), "an earlier good report\n");
}

TEST(ProgramReport, AProgressLineThatCannotBeWrittenEndsTheProgram) {
    EarlierReport report;
    ProgramRun program;
    ModelStages stages = program.fake.stages();
    // Standard output goes bad after the first line, as on a full device.
    stages.shape_retirement = [](ModelStorage&) { std::cout.setstate(std::ios::badbit); };
    EXPECT_EQ(program.run(report.args("0.5"), stages), 1);
    EXPECT_EQ(program.err.rfind("household_model: cannot write progress messages to standard output: ", 0), 0u)
        << program.err;
    EXPECT_EQ(split_lines(program.err).size(), 1u);
    // The retirement stage would run after the arrays are shaped. That it saw no prices shows that
    // the failed progress line stopped the program before the computing began.
    EXPECT_TRUE(program.fake.retirement_prices.empty()) << "stopped at the line after the failure";
    EXPECT_EQ(read_file(report.path), "an earlier good report\n");
    std::cout.clear();
}

TEST(ProgramReportDeathTest, AKilledProgramLeavesTheEarlierReportAndItsPartialFile) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must write into this test's directory
    EarlierReport report;
    // The signal arrives in the second run's moments. A killed process cannot flush its buffers,
    // so the lines counted afterwards had to reach the file as each was written. Progress goes to
    // a string in the child to keep it off the test's own output.
    EXPECT_EXIT(
        {
            std::stringstream progress;
            std::cout.rdbuf(progress.rdbuf());
            FakeStages fake;
            std::_Exit(run_program(report.args("0.25,0.5,0.75"), with_second_run(fake, [] { std::raise(SIGTERM); })));
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(read_file(report.path), "an earlier good report\n");
    // Three lines from the first run and one from the second; the third never started.
    EXPECT_EQ(split_lines(read_file(report.partial)).size(), 4u) << "the first run and the second's price line";
    EXPECT_FALSE(exists(report.dir.at("results/ge_path.csv")));
}

TEST(ProgramReportDeathTest, AClosedStandardErrorKeepsTheWarningsOutOfTheReport) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EarlierReport report;
    // A newly opened file gets the lowest free descriptor. With 2 closed, the report could become
    // descriptor 2 and receive whatever is written to standard error. That is why prepare_process
    // comes after the close and before the program opens anything.
    const auto run_closed = [&] {
        std::stringstream progress;
        std::cout.rdbuf(progress.rdbuf());
        ::close(2);
        prepare_process();
        FakeStages fake;
        fake.updates = {{NAN, 0.25, 0.01}}; // a warning line on standard error per run
        return run_program({"--subsidies", "0.25,0.5", "--report", report.path}, fake.stages());
    };
    EXPECT_EXIT(std::_Exit(run_closed()), ::testing::ExitedWithCode(2), "");
    const std::string written = read_file(report.path);
    // Two runs of four lines each, two price lines on the NaN path and two moment lines. A warning
    // that strayed into the report would raise the count.
    EXPECT_EQ(split_lines(written).size(), 8u);
    EXPECT_EQ(written.find("household_model"), std::string::npos) << written;
}

TEST(ProgramReportDeathTest, AFullFileSystemEndsTheProgramAtThatWrite) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EarlierReport report;
    // Forty runs at about 340 bytes come to some 13600, so the limit of 4096 is reached near the
    // thirteenth run. The program has to stop there with one message, not carry on computing with
    // a report it can no longer write.
    EXPECT_EXIT(
        {
            prepare_process(); // a file-size limit then fails the write instead of killing the program
            rlimit size;
            size.rlim_cur = size.rlim_max = 4096; // the captured standard error is a file too
            ::setrlimit(RLIMIT_FSIZE, &size);
            std::string forty_runs = "0.5";
            for (int run = 1; run < 40; ++run) forty_runs += ",0.5"; // about 340 bytes of report each
            std::stringstream progress;
            std::cout.rdbuf(progress.rdbuf());
            FakeStages fake;
            std::_Exit(run_program({"--subsidies", forty_runs, "--report", report.path}, fake.stages()));
        },
        ::testing::ExitedWithCode(1), "^household_model: cannot write report file .*debug_out.txt.partial: File too large\n$");
    EXPECT_EQ(read_file(report.path), "an earlier good report\n");
}

TEST(ProgramReportDeathTest, OutOfMemoryInAParallelStageEndsWithItsLine) {
    if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "not under AddressSanitizer";
    // A plain fork copies only the calling thread, so an OpenMP team left by an earlier test would
    // be missing its workers in the child. This style starts the test binary anew instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the stage runs a parallel region
    // The child makes its directory by hand, named after its process id, and removes it itself,
    // because std::_Exit runs no destructors. The limit allows 256 MiB more than is in use, so a
    // request for 1 GiB must fail, while the small allocations for the message still fit.
    EXPECT_EXIT(
        {
            const std::string dir = ::testing::TempDir() + "household_model_oom_" + std::to_string(::getpid());
            std::filesystem::create_directory(dir);
            omp_set_num_threads(4);
            for_each_cell_in_parallel(4, [](int) {}); // the team and its stacks exist before the limit
            limit_address_space_to_current_plus(256u << 20);
            std::stringstream progress;
            std::cout.rdbuf(progress.rdbuf());
            FakeStages fake;
            ModelStages stages = fake.stages();
            std::vector<std::vector<char>> scratch(SOLVER_CELLS);
            // Like a kernel that allocates its scratch inside the region: 1 GiB per cell, never touched.
            stages.retirement_age = [&](const Model&, ModelStorage&, const Prices&, int, int) {
                // The failed reserve throws std::bad_alloc on whichever thread has the cell. An
                // exception must not leave an OpenMP region by itself, so the loop has to carry it
                // out to the caller for the program to end with a message and status 1. Each cell
                // has its own vector, so the threads share no element.
                for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) { scratch[cell].reserve(std::size_t(1) << 30); });
            };
            const int status = run_program({"--subsidies", "0.5", "--report", dir + "/report.txt"}, stages);
            std::filesystem::remove_all(dir);
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(1), "^household_model: out of memory \\(a run of 6000 people needs [0-9]+ bytes for the value and policy arrays and "
                "15552000 for the populations\\)\n$");
}

} // namespace
