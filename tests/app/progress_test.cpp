/*
 * Checks what a user sees of a program run's progress: the lines' text and estimates, how they
 * share the terminal with other output, and the rules for style and durations. ProgressRun calls
 * run_program with fake model stages and a fake clock, so the expected differences and times can
 * be worked out by hand. Its output() sets up the display, and its run() captures both streams and
 * the report. For lines rewritten in place, the tests compare what screen() makes of the captured
 * text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <new>
#include <sstream>

#include "app/program.h"
#include "app/progress_display.h"
#include "tests/support/fake_stages.h"
#include "tests/support/test_files.h"

namespace {

constexpr double START_RATE = 0.21699999272823334; // the default start, widened from float

// Standard output and error captured, apart or (as a terminal shows them) together.
struct ProgressRun {
    FakeStages fake;
    std::string out, err;
    int status = -1;
    // The fake clock: each reading is 2 s after the one before, from 0.
    int clock_reads = 0;
    // The terminal width the display is told; with 0 its lines are not cut.
    int columns = 0;

    // With one_screen both streams write to one buffer, which keeps the order of their lines; out
    // then holds everything and err is empty. The clock is not reset, so each program run in the
    // tests has an object of its own.
    int run(std::vector<std::string> args, ProgressOutput output, bool one_screen = false) {
        TempDir dir;
        args.insert(args.end(), {"--report", dir.at("report.txt")});
        std::stringstream out_capture, err_capture;
        // The old buffers must go back before the two captures are destroyed at the end of this
        // function, or the global streams would point at dead buffers.
        std::streambuf* const saved_out = std::cout.rdbuf(out_capture.rdbuf());
        std::streambuf* const saved_err = std::cerr.rdbuf(one_screen ? out_capture.rdbuf() : err_capture.rdbuf());
        status = run_program(args, fake.stages(), output);
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_err);
        out = out_capture.str();
        err = err_capture.str();
        report = read_file(dir.at("report.txt"));
        return status;
    }
    std::string report;

    // Standard error as a terminal or not, the display on std::cerr with the fake clock.
    ProgressOutput output(bool terminal, bool stdout_is_terminal = false) {
        // The lambdas hold a pointer to this object, so it has to stay alive and in place until
        // the run is over.
        return {terminal, [this, stdout_is_terminal](ProgressStyle style) {
                    ProgressDisplay d;
                    d.out = &std::cerr;
                    d.style = style;
                    d.stdout_is_terminal = stdout_is_terminal;
                    // Gives 0, 2, 4 and so on. The expected totals count one reading at a run's
                    // start, one per iteration and one at its end, so n iterations last 2 * (n +
                    // 1) s: 6.0 s for two, 14 s for six.
                    d.clock = [this] { return 2.0 * clock_reads++; };
                    d.columns = [this] { return columns; };
                    return d;
                }};
    }
};

// What a terminal shows after the text: a carriage return goes back to the start of
// the line, what follows writes over it; trailing blanks are dropped.
std::vector<std::string> screen(const std::string& text) {
    // Starting with one empty line keeps lines.back() valid. There is no wrapping at a width. For
    // example, "abc", a carriage return and "x" give "xbc".
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back("");
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string& line = lines.back();
            // column is never past the end of the line, as it grows by one with each character
            // written; so the character replaces one or goes directly at the end.
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            ++column;
        }
    }
    // For a line that is empty or all blanks find_last_not_of gives npos, and npos + 1 wraps to 0,
    // so the whole line is erased.
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : split_lines(text))
        if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
}

// The interest rate's update climbing by halving steps: its difference halves each iteration.
std::vector<Prices> halving_rate_updates() {
    std::vector<Prices> updates;
    // The steps are 0.0064, 0.0032, 0.0016, 0.0008, 0.0004 and 0.0002. Only the last is below the
    // rate's tolerance of 0.000217, so a run settles at iteration 6. Wage and tax stay at their
    // start values, so their differences are 0.
    double rate = START_RATE, step = 0.0064;
    for (int i = 0; i < 6; ++i, step /= 2) updates.push_back({21000.0, rate += step, 0.0});
    return updates;
}

TEST(Progress, LinesNameTheRunTheDifferencesTheTimeAndWhatRemains) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // The last update repeats once the list is used up: with one entry, the second iteration
        // gets the same prices again and its differences are 0.
        std::vector<Prices> updates;
        // Iteration lines and end lines are counted together: with two iterations per run, place 2
        // is the end of run 1 and place 5 the end of run 2.
        std::vector<std::pair<std::size_t, std::string>> lines; // by place among the progress lines
    };
    // At iteration 2 the halving difference is 0.0032, and log2(0.0032 / 0.000217) is 3.9, so 4
    // more iterations at 2.0 s make 8.0 s; at iteration 3 the logarithm is 2.9, hence 3 more.
    // Under a cap of 3 only 1 iteration is left at iteration 2, fewer than 4, so the line gives
    // the cap. The 999 iterations left of 1000 take 1998 s, which is 33 min 18 s.
    const Case cases[] = {
        {"the first iteration has no rate: at most the iterations to the cap; then settled, and each run's end",
         {"--subsidies", "0.5,0.7999999999999999"},
         {{21036.1, 0.23, 0.0004}},
         {{0, "run 1 of 2, subsidy 0.5, iteration 1: |W2-W| 36.1/21 |R2-R| 0.013/0.000217 |TAX2-TAX| "
              "0.0004/0.0001; 2.0 s per iteration; at most 999 more (33 min 18 s) to the cap of 1000"},
          {1, "run 1 of 2, subsidy 0.5, iteration 2: |W2-W| 0/21 |R2-R| 0/0.000217 |TAX2-TAX| 0/0.0001; "
              "2.0 s per iteration; settled"},
          {2, "run 1 of 2, subsidy 0.5: settled after 2 iterations, 6.0 s"},
          {3, "run 2 of 2, subsidy 0.7999999999999999, iteration 1: |W2-W| 36.1/21 |R2-R| 0.013/0.000217 "
              "|TAX2-TAX| 0.0004/0.0001; 2.0 s per iteration; at most 999 more (33 min 18 s) to the cap of 1000"},
          {5, "run 2 of 2, subsidy 0.7999999999999999: settled after 2 iterations, 6.0 s"}}},
        {"a falling difference: the iterations until it reaches its tolerance at the mean rate of the last ones",
         {"--subsidies", "0.5"},
         halving_rate_updates(),
         {{1, "run 1 of 1, subsidy 0.5, iteration 2: |W2-W| 0/21 |R2-R| 0.0032/0.000217 |TAX2-TAX| 0/0.0001; "
              "2.0 s per iteration; about 4 more (8.0 s) at the current rate of decrease"},
          {2, "run 1 of 1, subsidy 0.5, iteration 3: |W2-W| 0/21 |R2-R| 0.0016/0.000217 |TAX2-TAX| 0/0.0001; "
              "2.0 s per iteration; about 3 more (6.0 s) at the current rate of decrease"},
          {6, "run 1 of 1, subsidy 0.5: settled after 6 iterations, 14 s"}}},
        {"a rate that would need more iterations than the cap allows gives the cap",
         {"--subsidies", "0.5", "--max-iterations", "3"},
         halving_rate_updates(),
         {{1, "run 1 of 1, subsidy 0.5, iteration 2: |W2-W| 0/21 |R2-R| 0.0032/0.000217 |TAX2-TAX| 0/0.0001; "
              "2.0 s per iteration; at most 1 more (2.0 s) to the cap of 3"},
          {2, "run 1 of 1, subsidy 0.5, iteration 3: |W2-W| 0/21 |R2-R| 0.0016/0.000217 |TAX2-TAX| 0/0.0001; "
              "2.0 s per iteration; the cap of 3 is reached"},
          {3, "run 1 of 1, subsidy 0.5: not an equilibrium (iteration-cap) after 3 iterations, 8.0 s"}}},
        {"a difference that is not a number (a negative NaN too) gives no estimate",
         {"--subsidies", "0.5"},
         {{-NAN, 0.25, 0.01}},
         {{0, "run 1 of 1, subsidy 0.5, iteration 1: |W2-W| nan/21 |R2-R| 0.033/0.000217 |TAX2-TAX| 0.01/0.0001; "
              "2.0 s per iteration; a difference is not a number"},
          // The loop makes one more iteration at the prices that are not numbers, then stops.
          {2, "run 1 of 1, subsidy 0.5: not an equilibrium (not-a-number) after 2 iterations, 6.0 s"}}},
    };
    for (const Case& c : cases) {
        ProgressRun program;
        program.fake.updates = c.updates;
        std::vector<std::string> args = c.args;
        args.push_back("--progress");
        program.run(args, program.output(false));
        const std::vector<std::string> progress = lines_starting(program.err, "run ");
        for (const auto& [at, line] : c.lines) {
            ASSERT_LT(at, progress.size()) << c.what << "\n" << program.err;
            EXPECT_EQ(progress[at], line) << c.what;
        }
    }
}

// Standard output, the report and the program's own lines on standard error stay as they
// are; the progress lines are added to standard error only when asked for or on a terminal.
TEST(Progress, OnlyAddsItsLinesToStandardError) {
    const std::vector<std::string> args{"--subsidies", "0.5,0.9", "--max-iterations", "2"};
    ProgressRun plain, asked, refused, terminal;
    for (ProgressRun* run : {&plain, &asked, &refused, &terminal}) run->fake.updates = halving_rate_updates();
    // Status 2, because the rate still moves by more than its tolerance when the cap of 2 ends
    // each run.
    EXPECT_EQ(plain.run(args, plain.output(false)), 2);
    std::vector<std::string> with_flag = args;
    with_flag.push_back("--progress");
    EXPECT_EQ(asked.run(with_flag, asked.output(false)), 2);
    std::vector<std::string> without = args;
    without.push_back("--no-progress");
    EXPECT_EQ(refused.run(without, refused.output(true)), 2);
    EXPECT_EQ(terminal.run(args, terminal.output(true)), 2);

    EXPECT_EQ(plain.err.find("run 1 of 2"), std::string::npos) << plain.err;
    EXPECT_EQ(refused.err, plain.err);
    for (const ProgressRun* run : {&asked, &refused, &terminal}) {
        EXPECT_EQ(run->out, plain.out);
        EXPECT_EQ(run->report, plain.report);
    }
    std::string own_lines;
    for (const std::string& line : split_lines(asked.err))
        if (line.rfind("run ", 0) != 0) own_lines += line + "\n";
    EXPECT_EQ(own_lines, plain.err);
    // Two runs of two iterations give 2 * (2 + 1) = 6 lines, the third of each run being its end
    // line.
    EXPECT_EQ(lines_starting(asked.err, "run ").size(), 6u) << "two per iteration and one per run";
    EXPECT_NE(terminal.err.find('\r'), std::string::npos);
}

// On a terminal: one line rewritten in place, kept at each run's end; every other line
// written to the terminal (standard output's when it is one too, the warnings) stays whole.
TEST(Progress, OnATerminalTheLineIsRewrittenInPlaceAndOtherLinesStayWhole) {
    const std::vector<std::string> args{"--subsidies", "0.5,0.9", "--max-iterations", "2"};
    ProgressRun quiet;
    quiet.fake.updates = halving_rate_updates();
    // The reference is the same run with progress refused, both streams on one screen, so the
    // warnings stand in their places among the lines of standard output.
    quiet.run({"--subsidies", "0.5,0.9", "--max-iterations", "2", "--no-progress"}, quiet.output(true), true);
    const std::vector<std::string> without = split_lines(quiet.out);
    const std::string warning = "household_model: the run with subsidy ";
    for (const int columns : {0, 40}) {
        ProgressRun program;
        program.fake.updates = halving_rate_updates();
        program.columns = columns;
        program.run(args, program.output(true, true), true);
        // Expected: the lines without progress, each run's end line after its warning.
        std::vector<std::string> expected;
        int run = 0;
        for (const std::string& line : without) {
            expected.push_back(line);
            if (line.rfind(warning, 0) == 0) {
                std::string end = run++ == 0 ? "run 1 of 2, subsidy 0.5: not an equilibrium (iteration-cap) after 2 iterations, 6.0 s"
                                             : "run 2 of 2, subsidy 0.9: not an equilibrium (iteration-cap) after 2 iterations, 6.0 s";
                // At 40 columns 39 characters are kept, so the line of run 1 ends in "not an
                // equilib".
                if (columns > 0) end = end.substr(0, columns - 1); // a longer line would wrap
                expected.push_back(end);
            }
        }
        EXPECT_EQ(screen(program.out), expected) << "columns " << columns;
        // The raw text shows the rewriting that screen() hides. After the carriage return the
        // searched text has 37 characters, so it is still whole when lines are cut to 39.
        EXPECT_NE(program.out.find("\rrun 1 of 2, subsidy 0.5, iteration 2:"), std::string::npos);
    }
    // Standard output not a terminal: its lines are not written around the line.
    ProgressRun to_file;
    to_file.fake.updates = halving_rate_updates();
    to_file.run(args, to_file.output(true, false));
    const std::vector<std::string> shown = screen(to_file.err);
    // Each of the two runs leaves its warning and then its end line; the iteration lines have been
    // written over.
    ASSERT_EQ(shown.size(), 4u) << to_file.err;
    EXPECT_EQ(shown[0].rfind(warning, 0), 0u);
    EXPECT_EQ(shown[1], "run 1 of 2, subsidy 0.5: not an equilibrium (iteration-cap) after 2 iterations, 6.0 s");
}

// A run that fails part way: the program's line about it starts on a line of its own.
TEST(Progress, OnATerminalAFailureIsWrittenOnALineOfItsOwn) {
    ProgressRun program;
    program.fake.updates = halving_rate_updates();
    ModelStages stages = program.fake.stages();
    // Copied before the member is replaced, so the wrapper calls the fake's own stage and not
    // itself.
    const auto simulate = stages.simulate_gen1;
    int simulations = 0;
    stages.simulate_gen1 = [&](const Model& m, const ModelStorage& st, const Prices& p, double s, OwnerCapital o,
                               const Population& drawn, Population& gen1) {
        // The first iteration completes and leaves its progress line on the screen; the failure
        // comes in the second, while that line is still showing.
        if (++simulations == 2) throw std::bad_alloc();
        return simulate(m, st, p, s, o, drawn, gen1);
    };
    TempDir dir;
    std::stringstream out_capture, err_capture;
    std::streambuf* const saved_out = std::cout.rdbuf(out_capture.rdbuf());
    std::streambuf* const saved_err = std::cerr.rdbuf(err_capture.rdbuf());
    const int status = run_program({"--subsidies", "0.5", "--report", dir.at("report.txt")}, stages, program.output(true));
    std::cout.rdbuf(saved_out);
    std::cerr.rdbuf(saved_err);
    EXPECT_EQ(status, 1);
    const std::vector<std::string> shown = screen(err_capture.str());
    ASSERT_EQ(shown.size(), 2u) << err_capture.str();
    EXPECT_EQ(shown[0].rfind("run 1 of 1, subsidy 0.5, iteration 1: ", 0), 0u) << shown[0];
    // (memory that runs out while the first generation lives is the populations')
    EXPECT_EQ(shown[1].rfind("household_model: the populations of 6000 people do not fit in memory", 0), 0u) << shown[1];
}

TEST(Progress, TheStyleFollowsTheChoiceAndWhetherStandardErrorIsATerminal) {
    EXPECT_EQ(progress_style(ProgressChoice::automatic, false), ProgressStyle::none);
    EXPECT_EQ(progress_style(ProgressChoice::automatic, true), ProgressStyle::in_place);
    EXPECT_EQ(progress_style(ProgressChoice::on, false), ProgressStyle::lines);
    EXPECT_EQ(progress_style(ProgressChoice::on, true), ProgressStyle::in_place);
    EXPECT_EQ(progress_style(ProgressChoice::off, true), ProgressStyle::none);
}

TEST(Progress, DurationsReadAtEveryScale) {
    // Rounding can move a value to the next form: 9.96 loses its decimal as 10 s, 59.6 becomes 60
    // s and so 1 min 0 s, 3599.6 becomes 1 h 00 min. Negative values and NaN read as zero. 1e300
    // reads as 1e15 s would: 277777777777.78 h, whose 0.78 h are 46.7 minutes, rounded to 47.
    const std::pair<double, const char*> cases[] = {
        {0.04, "0.0 s"},          {2.0, "2.0 s"},           {9.96, "10 s"},
        {59.4, "59 s"},           {59.6, "1 min 0 s"},      {1998.0, "33 min 18 s"},
        {3599.6, "1 h 00 min"},   {7500.0, "2 h 05 min"},   {-1.0, "0.0 s"},
        {NAN, "0.0 s"},           {1e300, "277777777777 h 47 min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(duration_text(seconds), text) << seconds;
}

} // namespace
