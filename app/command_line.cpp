#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "model/run/price_iteration.h"

namespace {

// Thrown inside the parser with the line for CommandLine::problem.
struct BadArgument {
    std::string problem;
};

[[noreturn]] void bad(const std::string& option, const std::string& what) { throw BadArgument{option + ": " + what}; }

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The whole text must be one number; leading blanks, which strtod would skip, are refused too.
bool read_real(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

double finite_real(const std::string& option, const std::string& text) {
    double value;
    if (!read_real(text, value)) bad(option, quoted(text) + " is not a number");
    if (!std::isfinite(value)) bad(option, quoted(text) + " is not a finite number");
    return value;
}

int positive_integer(const std::string& option, const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) bad(option, quoted(text) + " is not an integer");
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size()) bad(option, quoted(text) + " is not an integer");
    if (errno == ERANGE || value > INT_MAX || value < 1) bad(option, text + " is not an integer from 1 to 2147483647");
    return static_cast<int>(value);
}

// The items between commas, empty ones included.
std::vector<std::string> comma_items(const std::string& text) {
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::vector<double> subsidy_list(const std::string& option, const std::string& text) {
    std::vector<double> subsidies;
    for (const std::string& item : comma_items(text)) {
        if (item.empty()) bad(option, "empty value in " + quoted(text));
        const double value = finite_real(option, item);
        if (!(value >= 0.0 && value <= 1.0)) bad(option, item + " is outside [0, 1]");
        subsidies.push_back(value);
    }
    return subsidies;
}

// A step L in (0, 1], or auto: the adaptive step.
void damping(RunSettings& run, const std::string& option, const std::string& text) {
    if (text == "auto") {
        run.damping_rule = DampingRule::adaptive;
        run.damping = AUTO_START_STEP;
        return;
    }
    const double value = finite_real(option, text);
    if (!(value > 0.0 && value <= 1.0)) bad(option, text + " is outside 0 < L <= 1");
    run.damping = value;
}

EquilibriumMethod equilibrium_method(const std::string& option, const std::string& text) {
    for (EquilibriumMethod method : {EquilibriumMethod::damped, EquilibriumMethod::anderson})
        if (text == equilibrium_method_name(method)) return method;
    bad(option, quoted(text) + " is neither damped nor anderson");
}

// W,R,TAX (a positive wage and interest rate, a tax rate in [0, 1)) or previous.
void start_prices(RunSettings& run, const std::string& option, const std::string& text) {
    if (text == "previous") {
        run.start = StartChoice::previous;
        return;
    }
    const std::vector<std::string> items = comma_items(text);
    if (items.size() != 3) bad(option, quoted(text) + " is neither W,R,TAX (three numbers) nor previous");
    const Prices p{finite_real(option, items[0]), finite_real(option, items[1]), finite_real(option, items[2])};
    if (!(p.wage > 0.0)) bad(option, "the wage " + items[0] + " is not positive");
    if (!(p.interest_rate > 0.0)) bad(option, "the interest rate " + items[1] + " is not positive");
    if (!(p.tax_rate >= 0.0 && p.tax_rate < 1.0)) bad(option, "the tax rate " + items[2] + " is outside [0, 1)");
    run.start = StartChoice::given;
    run.start_prices = p;
}

OwnerCapital owner_capital(const std::string& option, const std::string& text) {
    for (OwnerCapital term : {OwnerCapital::business_minus_own, OwnerCapital::own_minus_business})
        if (text == owner_capital_name(term)) return term;
    bad(option, quoted(text) + " is neither business-minus-own nor own-minus-business");
}

std::string path(const std::string& option, const std::string& text) {
    if (text.empty()) bad(option, "empty path");
    return text;
}

void apply_option(ProgramOptions& o, const std::string& option, const std::string& value) {
    if (option == "--subsidies") o.subsidies = subsidy_list(option, value);
    else if (option == "--owner-capital") o.run.owner_capital = owner_capital(option, value);
    else if (option == "--damping") damping(o.run, option, value);
    else if (option == "--equilibrium") o.run.equilibrium = equilibrium_method(option, value);
    else if (option == "--start-prices") start_prices(o.run, option, value);
    else if (option == "--max-iterations") o.run.max_iterations = positive_integer(option, value);
    else if (option == "--report") o.report_path = path(option, value);
    else if (option == "--results") o.results_dir = path(option, value);
    else o.threads = positive_integer(option, value); // --threads
}

bool takes_value(const std::string& option) {
    static const std::set<std::string> options{"--subsidies",    "--owner-capital", "--damping",
                                               "--equilibrium",  "--start-prices",  "--max-iterations",
                                               "--report",       "--results",       "--threads"};
    return options.count(option) != 0;
}

} // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine command;
    std::set<std::string> seen;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            const std::size_t equals = arg.find('=');
            const bool inline_value = arg.rfind("--", 0) == 0 && equals != std::string::npos;
            const std::string option = inline_value ? arg.substr(0, equals) : arg;
            if (option == "--help" || option == "--version") {
                if (inline_value) throw BadArgument{option + ": takes no value"};
                command.action = option == "--help" ? CommandLine::Action::help : CommandLine::Action::version;
                return command;
            }
            if (!takes_value(option)) {
                if (arg.rfind("-", 0) == 0) throw BadArgument{"unknown option " + quoted(option)};
                throw BadArgument{"unexpected argument " + quoted(arg)};
            }
            if (!seen.insert(option).second) bad(option, "given twice");
            std::string value;
            if (inline_value) {
                value = arg.substr(equals + 1);
            } else {
                // A following option is not taken as the value.
                if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) bad(option, "missing value");
                value = args[++i];
            }
            apply_option(command.options, option, value);
        }
    } catch (const BadArgument& failure) {
        command.action = CommandLine::Action::bad;
        command.problem = failure.problem;
    }
    return command;
}

const char* usage_text() {
    return "Usage: household_model [OPTION]...\n"
           "Solves, simulates and reports the household model once per subsidy.\n"
           "\n"
           "  --subsidies LIST      comma-separated publicly paid shares of the college cost,\n"
           "                        each in [0, 1]; one run each, in the given order\n"
           "                        (default 0.7,0.7999999999999999,0.8999999999999999,0.9999999999999999)\n"
           "  --owner-capital TERM  how a business owner's capital enters aggregate capital:\n"
           "                        business-minus-own (default: business capital minus own capital)\n"
           "                        or own-minus-business (the owner's net lending)\n"
           "  --damping L           0 < L <= 1 (default 1): from the second iteration on, the prices\n"
           "                        in force are used + L*(updated - used); 1 is no damping, the\n"
           "                        update itself; the tests compare the raw update with the prices in force\n"
           "  --damping auto        an adaptive step: starts at 0.5, halved (never below 1/32) when\n"
           "                        the prices in force would repeat or the largest scaled price\n"
           "                        difference stays above its smallest value twice in a row\n"
           "  --equilibrium METHOD  damped (default): the damped step above; anderson: Anderson\n"
           "                        acceleration of depth 2 on the three prices, falling back to\n"
           "                        the damped step when it leaves the admissible prices or raises\n"
           "                        the largest scaled difference\n"
           "  --start-prices W,R,TAX  the prices in force of the first iteration: wage, interest\n"
           "                        rate and tax rate (default 21000,0.217,0); previous: the prices\n"
           "                        at which the latest earlier run of this --subsidies list settled\n"
           "  --max-iterations N    a run that has made N equilibrium iterations without settling\n"
           "                        stops and is not an equilibrium (default 1000)\n"
           "  --report PATH         the text report (default ./debug_out.txt), written to\n"
           "                        PATH.partial and renamed over PATH when all runs are finished\n"
           "  --results DIR         also write ge_path.csv and moments.csv in DIR (created if missing)\n"
           "  --threads N           threads of the solver stages (default: the OpenMP runtime's);\n"
           "                        the results do not depend on it\n"
           "  --help                print this help and exit\n"
           "  --version             print the version and exit\n"
           "\n"
           "Exit status: 0 every run settled; 1 the program could not finish; 2 every run finished\n"
           "but at least one is not an equilibrium; 64 bad command line.\n";
}

const char* version_text() { return "household_model " HOUSEHOLD_MODEL_VERSION; }
