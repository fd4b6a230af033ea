#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "model/run/price_iteration.h"
#include "tests/support/test_files.h"

namespace {

CommandLine parse(const std::vector<std::string>& args) { return parse_command_line(args); }

TEST(CommandLine, NoArgumentsRunsTheModelsOwnSubsidies) {
    const CommandLine c = parse({});
    ASSERT_EQ(c.action, CommandLine::Action::run);
    EXPECT_EQ(c.options.subsidies, (std::vector<double>{0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999}));
    EXPECT_EQ(c.options.run.owner_capital, OwnerCapital::business_minus_own);
    EXPECT_EQ(c.options.run.damping, 1.0);
    EXPECT_EQ(c.options.run.max_iterations, 1000);
    EXPECT_EQ(c.options.run.damping_rule, DampingRule::fixed);
    EXPECT_EQ(c.options.run.equilibrium, EquilibriumMethod::damped);
    EXPECT_EQ(c.options.run.start, StartChoice::model);
    EXPECT_EQ(c.options.run.start_prices.interest_rate, 0.21699999272823334);
    EXPECT_EQ(c.options.report_path, "./debug_out.txt");
    EXPECT_EQ(c.options.results_dir, "");
    EXPECT_EQ(c.options.threads, 0);
}

TEST(CommandLine, GoodCommandLines) {
    const CommandLine c = parse({"--subsidies", "0.7,0,1,0.9999999999999999", "--owner-capital", "own-minus-business",
                                 "--damping", "0.5", "--max-iterations", "25", "--report", "out/report.txt",
                                 "--results", "results dir", "--threads", "3"});
    ASSERT_EQ(c.action, CommandLine::Action::run) << c.problem;
    EXPECT_EQ(c.options.subsidies, (std::vector<double>{0.7, 0.0, 1.0, 0.9999999999999999}));
    EXPECT_EQ(c.options.run.owner_capital, OwnerCapital::own_minus_business);
    EXPECT_EQ(c.options.run.damping, 0.5);
    EXPECT_EQ(c.options.run.max_iterations, 25);
    EXPECT_EQ(c.options.report_path, "out/report.txt");
    EXPECT_EQ(c.options.results_dir, "results dir");
    EXPECT_EQ(c.options.threads, 3);

    // --name=value, the smallest damping above 0, and every subsidy read to the last bit.
    const CommandLine d = parse({"--damping=1", "--subsidies=0.1,4.9406564584124654e-324,0x1p-1",
                                 "--owner-capital=business-minus-own", "--max-iterations=2147483647"});
    ASSERT_EQ(d.action, CommandLine::Action::run) << d.problem;
    EXPECT_EQ(d.options.run.damping, 1.0);
    EXPECT_EQ(d.options.subsidies, (std::vector<double>{0.1, 4.9406564584124654e-324, 0.5}));
    EXPECT_EQ(d.options.run.max_iterations, 2147483647);
    EXPECT_EQ(parse({"--damping", "4.9406564584124654e-324"}).options.run.damping, 4.9406564584124654e-324);

    // The equilibrium method and its start.
    const CommandLine e = parse({"--damping", "auto", "--equilibrium", "anderson", "--start-prices",
                                 "18224.806513595675,0.32759223511872604,0"});
    ASSERT_EQ(e.action, CommandLine::Action::run) << e.problem;
    EXPECT_EQ(e.options.run.damping_rule, DampingRule::adaptive);
    EXPECT_EQ(e.options.run.damping, AUTO_START_STEP);
    EXPECT_EQ(e.options.run.equilibrium, EquilibriumMethod::anderson);
    EXPECT_EQ(e.options.run.start, StartChoice::given);
    EXPECT_EQ(e.options.run.start_prices.wage, 18224.806513595675);
    EXPECT_EQ(e.options.run.start_prices.interest_rate, 0.32759223511872604);
    EXPECT_EQ(e.options.run.start_prices.tax_rate, 0.0);
    EXPECT_EQ(parse({"--start-prices=previous"}).options.run.start, StartChoice::previous);
    EXPECT_EQ(parse({"--equilibrium=damped"}).options.run.equilibrium, EquilibriumMethod::damped);

    EXPECT_EQ(parse({"--help"}).action, CommandLine::Action::help);
    EXPECT_EQ(parse({"--damping", "0.5", "--version"}).action, CommandLine::Action::version);
    EXPECT_EQ(std::string(version_text()), "household_model 1.0.0");
}

TEST(CommandLine, BadCommandLinesNameTheOptionAndWhatWasWrong) {
    struct Case { std::vector<std::string> args; std::string problem; };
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
        {{"--threads", "0"}, "--threads: 0 is not an integer from 1 to 2147483647"},
        {{"--threads", "2.5"}, "--threads: '2.5' is not an integer"},
        {{"--threads", "99999999999"}, "--threads: 99999999999 is not an integer from 1 to 2147483647"},
        {{"--max-iterations", "0"}, "--max-iterations: 0 is not an integer from 1 to 2147483647"},
        {{"--max-iterations", "-3"}, "--max-iterations: -3 is not an integer from 1 to 2147483647"},
        {{"--report", ""}, "--report: empty path"},
        {{"--results="}, "--results: empty path"},
        {{"--help=yes"}, "--help: takes no value"},
        {{"--sideways"}, "unknown option '--sideways'"},
        {{"--damping-factor=0.5"}, "unknown option '--damping-factor'"},
        {{"-h"}, "unknown option '-h'"},
        {{"0.7"}, "unexpected argument '0.7'"},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse(c.args);
        EXPECT_EQ(parsed.action, CommandLine::Action::bad) << c.problem;
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

} // namespace
