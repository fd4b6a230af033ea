/*
 * Feeds argument lists to the command-line parser and checks the CommandLine it returns: which
 * action was chosen, the options of accepted lines, and the exact message of refused ones.
 * Accepted lines assert the action first, because their options are worth comparing only after a
 * successful parse. Two tables cover the cases that vary in one respect, namely where output paths
 * come from and what is reported as wrong. Doubles are compared for exact equality throughout, so
 * a value that loses its last bit in parsing fails.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "model/run/price_iteration.h"
#include "tests/support/test_files.h"

namespace {

// The list holds no program name: {} stands for a call without arguments.
CommandLine parse(const std::vector<std::string>& args) { return parse_command_line(args); }

TEST(CommandLine, NoArgumentsRunsTheModelsOwnSubsidies) {
    const CommandLine c = parse({});
    ASSERT_EQ(c.action, CommandLine::Action::run);
    // Compared exactly: 0.7999999999999999 is a different double from 0.8, so tidying these
    // defaults to round decimals would fail here and change the runs they stand for.
    EXPECT_EQ(c.options.subsidies, (std::vector<double>{0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999}));
    EXPECT_EQ(c.options.run.owner_capital, OwnerCapital::business_minus_own);
    EXPECT_EQ(c.options.run.damping, 1.0);
    EXPECT_EQ(c.options.run.max_iterations, 1000);
    EXPECT_EQ(c.options.run.damping_rule, DampingRule::fixed);
    EXPECT_EQ(c.options.run.equilibrium, EquilibriumMethod::damped);
    EXPECT_EQ(c.options.run.start, StartChoice::model);
    // The start prices carry the model's values even though start is StartChoice::model, so they
    // are filled in without --start-prices.
    EXPECT_EQ(c.options.run.start_prices.interest_rate, 0.21699999272823334);
    EXPECT_EQ(c.options.report_path, "./debug_out.txt");
    // The empty directory and the 0 threads below mean "not given". Neither can be typed:
    // --results= and --threads 0 are both refused in the table of bad command lines, so the
    // defaults cannot be confused with a user's choice.
    EXPECT_EQ(c.options.results_dir, "");
    EXPECT_EQ(c.options.threads, 0);
}

TEST(CommandLine, GoodCommandLines) {
    // The form with the value in the next argument. The subsidies include both ends of the closed
    // range [0, 1] and are out of order on purpose of the check: they must come back in the order
    // given, neither sorted nor merged, although the last differs from 1 by a single step of
    // double precision.
    const CommandLine c = parse({"--subsidies", "0.7,0,1,0.9999999999999999", "--owner-capital", "own-minus-business",
                                 "--damping", "0.5", "--max-iterations", "25", "--report", "out/report.txt",
                                 "--results", "results dir", "--threads", "3"});
    // The streamed problem shows the parser's own complaint if a line that should be accepted is
    // refused.
    ASSERT_EQ(c.action, CommandLine::Action::run) << c.problem;
    EXPECT_EQ(c.options.subsidies, (std::vector<double>{0.7, 0.0, 1.0, 0.9999999999999999}));
    EXPECT_EQ(c.options.run.owner_capital, OwnerCapital::own_minus_business);
    EXPECT_EQ(c.options.run.damping, 0.5);
    EXPECT_EQ(c.options.run.max_iterations, 25);
    EXPECT_EQ(c.options.report_path, "out/report.txt");
    EXPECT_EQ(c.options.results_dir, "results dir");
    EXPECT_EQ(c.options.threads, 3);

    // --name=value, the smallest damping above 0, and every subsidy read to the last bit; -0 is 0.
    const CommandLine d = parse({"--damping=1", "--subsidies=0.1,4.9406564584124654e-324,-0",
                                 "--owner-capital=business-minus-own", "--max-iterations=2147483647", "--threads=1024"});
    // Upper ends that must still be accepted: a damping of 1, the largest 32-bit signed integer
    // for the iterations, and 1024 threads, where 1025 is refused.
    ASSERT_EQ(d.action, CommandLine::Action::run) << d.problem;
    EXPECT_EQ(d.options.run.damping, 1.0);
    EXPECT_EQ(d.options.subsidies, (std::vector<double>{0.1, 4.9406564584124654e-324, 0.0}));
    // -0.0 == 0.0 is true, so the vector comparison above cannot tell them apart; only the sign
    // bit shows that the minus was dropped.
    EXPECT_FALSE(std::signbit(d.options.subsidies[2])) << "the same run as 0";
    EXPECT_EQ(d.options.run.max_iterations, 2147483647);
    EXPECT_EQ(d.options.threads, 1024);
    // The smallest positive double lies inside 0 < L <= 1. C library conversions may report a
    // range error for such subnormal results as well, so refusing on that error alone would break
    // this line; 1e-400, which would become 0, is the one to refuse.
    EXPECT_EQ(parse({"--damping", "4.9406564584124654e-324"}).options.run.damping, 4.9406564584124654e-324);

    // The parameters: a file, then every --set in order (a value may hold '=' and spaces);
    // --write-parameters writes them and runs nothing.
    const CommandLine p = parse({"--set", "preferences.discount_factor=0.8", "--parameters", "p.toml",
                                 "--set=retirement.survival=[0.9, 0.9]", "--set", "x=1"});
    // The file is named between two --set options, yet it lands in its own field and leaves the
    // order of the settings untouched.
    ASSERT_EQ(p.action, CommandLine::Action::run) << p.problem;
    EXPECT_EQ(p.options.parameters_file, "p.toml");
    // Only the first '=' after --set ends the option's name, so the later ones stay in the text.
    // Settings are kept as raw strings: x=1 passes although it names no section, so the parser
    // does not judge parameter names. Unlike other options, --set may be repeated, and order
    // counts.
    EXPECT_EQ(p.options.settings,
              (std::vector<std::string>{"preferences.discount_factor=0.8", "retirement.survival=[0.9, 0.9]", "x=1"}));
    const CommandLine w = parse({"--write-parameters", "out.toml", "--set", "simulation.population=100"});
    ASSERT_EQ(w.action, CommandLine::Action::write_parameters) << w.problem;
    EXPECT_EQ(w.options.write_parameters_path, "out.toml");
    // Help wins over writing parameters even when it comes last.
    EXPECT_EQ(parse({"--write-parameters", "out.toml", "--help"}).action, CommandLine::Action::help);

    // The equilibrium method and its start.
    const CommandLine e = parse({"--damping", "auto", "--equilibrium", "anderson", "--start-prices",
                                 "18224.806513595675,0.32759223511872604,0"});
    ASSERT_EQ(e.action, CommandLine::Action::run) << e.problem;
    EXPECT_EQ(e.options.run.damping_rule, DampingRule::adaptive);
    // The word auto stands in for a number: it switches the rule to adaptive, and the damping
    // field then holds the starting step instead of a typed value.
    EXPECT_EQ(e.options.run.damping, AUTO_START_STEP);
    EXPECT_EQ(e.options.run.equilibrium, EquilibriumMethod::anderson);
    EXPECT_EQ(e.options.run.start, StartChoice::given);
    // The three numbers are read in the order wage, interest rate, tax rate. A tax rate of 0 is
    // the closed end of [0, 1), while the wage and the interest rate must be positive.
    EXPECT_EQ(e.options.run.start_prices.wage, 18224.806513595675);
    EXPECT_EQ(e.options.run.start_prices.interest_rate, 0.32759223511872604);
    EXPECT_EQ(e.options.run.start_prices.tax_rate, 0.0);
    EXPECT_EQ(parse({"--start-prices=previous"}).options.run.start, StartChoice::previous);
    EXPECT_EQ(parse({"--equilibrium=damped"}).options.run.equilibrium, EquilibriumMethod::damped);

    // The progress line: on a terminal unless --no-progress, elsewhere only with --progress;
    // a flag takes no value, so the argument after it is judged on its own.
    EXPECT_EQ(parse({}).options.progress, ProgressChoice::automatic);
    EXPECT_EQ(parse({"--progress", "--damping", "0.5"}).options.progress, ProgressChoice::on);
    const CommandLine quiet = parse({"--report", "r.txt", "--no-progress", "--threads", "2"});
    ASSERT_EQ(quiet.action, CommandLine::Action::run) << quiet.problem;
    EXPECT_EQ(quiet.options.progress, ProgressChoice::off);
    EXPECT_EQ(quiet.options.report_path, "r.txt");

    EXPECT_EQ(parse({"--help"}).action, CommandLine::Action::help);
    // A valid option before --version does not turn the line into a run.
    EXPECT_EQ(parse({"--damping", "0.5", "--version"}).action, CommandLine::Action::version);
    // The std::string makes this a comparison of characters whatever type the function returns. A
    // new version number has to be entered here too.
    EXPECT_EQ(std::string(version_text()), "household_model 1.0.0");
}

// A bare --panel or --arrays falls back to a fixed name in the results directory. That can be
// settled only once the whole line is read, since --results may come after it.
TEST(CommandLine, PanelAndArraysTakeAFileOrGoIntoTheResultsDirectory) {
    // An empty path means the output was not asked for. A named file is used as it stands, not
    // placed under --results: with r and elsewhere.gz the result is elsewhere.gz. A directory
    // given as "r/" must not yield a doubled slash. An option is bare when the next argument
    // starts another option or the line ends.
    const struct {
        std::vector<std::string> args;
        std::string panel, arrays;
    } cases[] = {
        {{}, "", ""},
        {{"--panel", "people.csv.gz"}, "people.csv.gz", ""},
        {{"--arrays=a.h5", "--panel=p.gz"}, "p.gz", "a.h5"},
        {{"--results", "r", "--panel"}, "r/panel.csv.gz", ""},
        {{"--panel", "--results", "r", "--arrays"}, "r/panel.csv.gz", "r/arrays.h5"},
        {{"--arrays", "--panel", "--results", "r/"}, "r/panel.csv.gz", "r/arrays.h5"},
        {{"--results", "r", "--panel", "elsewhere.gz"}, "elsewhere.gz", ""},
        {{"--panel", "--arrays", "x.h5", "--results", "r"}, "r/panel.csv.gz", "x.h5"},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = parse(c.args);
        // ASSERT leaves the whole test, so rows after the first refused one are not tried.
        ASSERT_EQ(parsed.action, CommandLine::Action::run) << parsed.problem;
        EXPECT_EQ(parsed.options.panel_path, c.panel);
        EXPECT_EQ(parsed.options.arrays_path, c.arrays);
    }
}

// The messages are compared whole, so rewording one in the parser means changing its rows here.
// They separate text that is no number, a number that is not finite, and a finite one out of
// range.
TEST(CommandLine, BadCommandLinesNameTheOptionAndWhatWasWrong) {
    struct Case { std::vector<std::string> args; std::string problem; };
    // A value may start with one dash but not two: --damping -0.5 is out of range, whereas
    // --damping --threads leaves the value missing. An explicitly empty --panel= is an empty path,
    // not the bare form, so --results does not rescue it. Repeats are refused even if the value is
    // the same. Of several problems the leftmost is reported, so --threads 0 hides a later
    // --progress=1.
    const Case cases[] = {
        {{"--damping", "0"}, "--damping: 0 is outside 0 < L <= 1"},
        {{"--damping", "1.5"}, "--damping: 1.5 is outside 0 < L <= 1"},
        {{"--damping", "-0.5"}, "--damping: -0.5 is outside 0 < L <= 1"},
        {{"--damping", "nan"}, "--damping: 'nan' is not a finite number"},
        {{"--damping", "inf"}, "--damping: 'inf' is not a finite number"},
        {{"--damping", "0.5x"}, "--damping: '0.5x' is not a number"},
        {{"--damping", " 0.5"}, "--damping: ' 0.5' is not a number"},
        {{"--damping"}, "--damping: missing value"},
        {{"--damping", "--threads", "2"}, "--damping: missing value"},
        {{"--damping", "0.5", "--damping", "0.5"}, "--damping: given twice"},
        {{"--damping", "Auto"}, "--damping: 'Auto' is not a number"},
        {{"--equilibrium", "newton"}, "--equilibrium: 'newton' is neither damped nor anderson"},
        {{"--equilibrium", ""}, "--equilibrium: '' is neither damped nor anderson"},
        {{"--start-prices", "18000,0.3"}, "--start-prices: '18000,0.3' is neither W,R,TAX (three numbers) nor previous"},
        {{"--start-prices", "18000,0.3,0.01,1"},
         "--start-prices: '18000,0.3,0.01,1' is neither W,R,TAX (three numbers) nor previous"},
        {{"--start-prices", "18000,,0.01"}, "--start-prices: '' is not a number"},
        {{"--start-prices", "18000,0.3,x"}, "--start-prices: 'x' is not a number"},
        {{"--start-prices", "18000,nan,0.01"}, "--start-prices: 'nan' is not a finite number"},
        {{"--start-prices", "0,0.3,0.01"}, "--start-prices: the wage 0 is not positive"},
        {{"--start-prices", "18000,-0.3,0.01"}, "--start-prices: the interest rate -0.3 is not positive"},
        {{"--start-prices", "18000,0.3,1"}, "--start-prices: the tax rate 1 is outside [0, 1)"},
        {{"--start-prices", "18000,0.3,-0.01"}, "--start-prices: the tax rate -0.01 is outside [0, 1)"},
        {{"--start-prices", "previous", "--start-prices", "previous"}, "--start-prices: given twice"},
        {{"--subsidies", "0.7,,0.9"}, "--subsidies: empty value in '0.7,,0.9'"},
        {{"--subsidies", "0.7,"}, "--subsidies: empty value in '0.7,'"},
        {{"--subsidies", ""}, "--subsidies: empty value in ''"},
        {{"--subsidies", "1e400"}, "--subsidies: '1e400' is not a finite number"},
        {{"--subsidies", "1.5"}, "--subsidies: 1.5 is outside [0, 1]"},
        {{"--subsidies", "0.7,-0.1"}, "--subsidies: -0.1 is outside [0, 1]"},
        {{"--subsidies", "0.7;0.8"}, "--subsidies: '0.7;0.8' is not a number"},
        {{"--owner-capital", "sideways"},
         "--owner-capital: 'sideways' is neither business-minus-own nor own-minus-business"},
        {{"--threads", "0"}, "--threads: 0 is not an integer from 1 to 1024"},
        {{"--threads", "2.5"}, "--threads: '2.5' is not an integer"},
        {{"--threads", "1025"}, "--threads: 1025 is not an integer from 1 to 1024"},
        {{"--threads", "99999999999"}, "--threads: 99999999999 is not an integer from 1 to 1024"},
        {{"--threads", "+3"}, "--threads: '+3' is not an integer"},
        // One decimal number: no sign '+', no hexadecimal, nothing that reads as 0 without being 0.
        {{"--damping", "+0.5"}, "--damping: '+0.5' is not a number"},
        {{"--subsidies", "0x1p-1"}, "--subsidies: '0x1p-1' is not a number"},
        {{"--subsidies", "0.5,1e-400"}, "--subsidies: '1e-400' is too close to 0 to be represented (it would read as 0)"},
        {{"--damping", "1e-400"}, "--damping: '1e-400' is too close to 0 to be represented (it would read as 0)"},
        {{"--parameters", "a.toml", "--parameters", "b.toml"}, "--parameters: given twice"},
        {{"--parameters"}, "--parameters: missing value"},
        {{"--set"}, "--set: missing value"},
        {{"--set", "a.b=1", "--set", "--damping", "0.5"}, "--set: missing value"},
        {{"--write-parameters="}, "--write-parameters: empty path"},
        {{"--report", ""}, "--report: empty path"},
        {{"--"}, "unknown option '--'"},
        // The first problem from the left.
        {{"--damping", "0", "--sideways"}, "--damping: 0 is outside 0 < L <= 1"},
        {{"--sideways", "--damping", "0"}, "unknown option '--sideways'"},
        {{"0.7", "--threads", "0"}, "unexpected argument '0.7'"},
        {{"--max-iterations", "0"}, "--max-iterations: 0 is not an integer from 1 to 2147483647"},
        {{"--max-iterations", "-3"}, "--max-iterations: -3 is not an integer from 1 to 2147483647"},
        {{"--report", ""}, "--report: empty path"},
        {{"--results="}, "--results: empty path"},
        {{"--help=yes"}, "--help: takes no value"},
        {{"--progress=yes"}, "--progress: takes no value"},
        {{"--progress", "yes"}, "unexpected argument 'yes'"},
        {{"--no-progress", "--no-progress"}, "--no-progress: given twice"},
        {{"--progress", "--no-progress"}, "--no-progress: cannot be given with --progress"},
        {{"--report", "--progress"}, "--report: missing value"},
        {{"--threads", "0", "--progress=1"}, "--threads: 0 is not an integer from 1 to 1024"},
        {{"--sideways"}, "unknown option '--sideways'"},
        {{"--damping-factor=0.5"}, "unknown option '--damping-factor'"},
        {{"-h"}, "unknown option '-h'"},
        {{"0.7"}, "unexpected argument '0.7'"},
        {{"--panel"}, "--panel: without a FILE it writes panel.csv.gz in the --results directory, and none is given"},
        {{"--arrays", "--threads", "2"},
         "--arrays: without a FILE it writes arrays.h5 in the --results directory, and none is given"},
        {{"--panel=", "--results", "r"}, "--panel: empty path"},
        {{"--panel", "--results", "r", "--panel"}, "--panel: given twice"},
        {{"--arrays", "a.h5", "--arrays", "b.h5"}, "--arrays: given twice"},
        {{"--panel", "a.gz", "b.gz"}, "unexpected argument 'b.gz'"},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse(c.args);
        // EXPECT lets the loop go on, so one run shows all failing rows; the expected message
        // serves as the row's label.
        EXPECT_EQ(parsed.action, CommandLine::Action::bad) << c.problem;
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

} // namespace
