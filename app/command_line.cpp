/*
 * Turns the argument list into a CommandLine: filled options with an action, or one line saying
 * what is wrong. CLI11 only pairs options with their values; conversion, range checks, repeats and
 * unknown arguments are handled here. parse_command_line collects the option occurrences in
 * argument order and hands their values to apply_option, whose converters throw BadArgument
 * through bad(). Failures found while scanning are kept with their argument index so that the
 * leftmost one wins. Bare --panel and --arrays are resolved last, since they depend on --results
 * wherever it stands.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "model/run/price_iteration.h"
#include "program_base/path_walk.h"
#include "program_base/run_setting_names.h"
#include "program_base/shown_text.h"
#include "program_base/thread_stacks.h"

namespace {

// Thrown inside the parser with the line for CommandLine::problem.
struct BadArgument {
    std::string problem;
};

// Marked noreturn so that functions such as owner_capital can end with a call to it and need no
// return after their loop. The message reads like "--report: empty path".
[[noreturn]] void bad(const std::string& option, const std::string& what) { throw BadArgument{option + ": " + what}; }

// A value as the message shows it: one line, a long one cut (shown_text.h).
std::string in_quotes(const std::string& text) { return "'" + shown_text(text) + "'"; }

// The whole text must be one decimal number: no blanks, no leading '+', no
// hexadecimal. A -0 reads as 0, so that it names the same run as 0.
double real_number(const std::string& option, const std::string& text) {
    double value = 0.0;
    const char* const end = text.data() + text.size();
    // from_chars stops at the first character it cannot use, so 0.5x leaves read.ptr on the x and
    // the end test below refuses it. Empty text gives invalid_argument.
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (read.ec == std::errc::invalid_argument || read.ptr != end) bad(option, in_quotes(text) + " is not a number");
    if (read.ec == std::errc::result_out_of_range) {
        // Out of range is too large (a double's overflow) or too small (it would read as 0).
        if (std::isinf(std::strtod(text.c_str(), nullptr))) bad(option, in_quotes(text) + " is not a finite number");
        bad(option, in_quotes(text) + " is too close to 0 to be represented (it would read as 0)");
    }
    // from_chars accepts the words inf and nan without an error, so they get past both tests
    // above.
    if (!std::isfinite(value)) bad(option, in_quotes(text) + " is not a finite number");
    return value == 0.0 ? 0.0 : value;
}

// Reads a whole decimal integer and checks it against 1 and largest. largest must not exceed
// INT_MAX because the result is narrowed to int; the callers pass INT_MAX and MAX_THREADS.
int integer_from_1_to(const std::string& option, const std::string& text, long long largest) {
    long long value = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    // 2.5 stops at the point and +3 does not start a number, so both end here, while -3 parses and
    // falls to the range test.
    if (read.ec == std::errc::invalid_argument || read.ptr != end) bad(option, in_quotes(text) + " is not an integer");
    if (read.ec == std::errc::result_out_of_range || value < 1 || value > largest)
        bad(option, shown_text(text) + " is not an integer from 1 to " + std::to_string(largest));
    return static_cast<int>(value);
}

// The items between commas, empty ones included.
std::vector<std::string> comma_items(const std::string& text) {
    std::vector<std::string> items;
    // The loop leaves by the return once no comma follows. 0.7,,0.9 gives 0.7, an empty item and
    // 0.9; empty text gives one empty item.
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
        // Tested before real_number so that a trailing comma, as in "0.7,", gets a message that
        // shows the whole list.
        if (item.empty()) bad(option, "empty value in " + in_quotes(text));
        const double value = real_number(option, item);
        if (!(value >= 0.0 && value <= 1.0)) bad(option, shown_text(item) + " is outside [0, 1]");
        subsidies.push_back(value);
    }
    return subsidies;
}

// A step L in (0, 1], or auto: the adaptive step.
void damping(RunSettings& run, const std::string& option, const std::string& text) {
    if (text == "auto") {
        // auto sets the rule and its starting step together; a number, below, sets only the step
        // and leaves the rule as it was.
        run.damping_rule = DampingRule::adaptive;
        run.damping = AUTO_START_STEP;
        return;
    }
    const double value = real_number(option, text);
    // 0 is refused because used + L*(updated - used) would then stay at used, and the prices would
    // never move.
    if (!(value > 0.0 && value <= 1.0)) bad(option, shown_text(text) + " is outside 0 < L <= 1");
    run.damping = value;
}

// Compares with the names from equilibrium_method_name, so the accepted spellings are those that
// function returns. A new method must also join the list in the loop.
EquilibriumMethod equilibrium_method(const std::string& option, const std::string& text) {
    for (EquilibriumMethod method : {EquilibriumMethod::damped, EquilibriumMethod::anderson})
        if (text == equilibrium_method_name(method)) return method;
    bad(option, in_quotes(text) + " is neither damped nor anderson");
}

// W,R,TAX (a positive wage and interest rate, a tax rate in [0, 1)) or previous.
void start_prices(RunSettings& run, const std::string& option, const std::string& text) {
    if (text == "previous") {
        run.start = StartChoice::previous;
        return;
    }
    const std::vector<std::string> items = comma_items(text);
    // Counting first makes the indexing below valid: 21000,0.217 has two items and stops here, as
    // does empty text with one.
    if (items.size() != 3) bad(option, in_quotes(text) + " is neither W,R,TAX (three numbers) nor previous");
    // Braces evaluate their items from left to right, so the leftmost unreadable number is the one
    // reported.
    const Prices p{real_number(option, items[0]), real_number(option, items[1]), real_number(option, items[2])};
    if (!(p.wage > 0.0)) bad(option, "the wage " + shown_text(items[0]) + " is not positive");
    if (!(p.interest_rate > 0.0)) bad(option, "the interest rate " + shown_text(items[1]) + " is not positive");
    if (!(p.tax_rate >= 0.0 && p.tax_rate < 1.0)) bad(option, "the tax rate " + shown_text(items[2]) + " is outside [0, 1)");
    // run is changed only after every check has passed, so refused text leaves it as it was.
    run.start = StartChoice::given;
    run.start_prices = p;
}

OwnerCapital owner_capital(const std::string& option, const std::string& text) {
    for (OwnerCapital term : {OwnerCapital::business_minus_own, OwnerCapital::own_minus_business})
        if (text == owner_capital_name(term)) return term;
    bad(option, in_quotes(text) + " is neither business-minus-own nor own-minus-business");
}

// Refuses only empty text, which arrives from "--report=" or an empty next argument; nothing is
// looked up on disk here.
std::string path(const std::string& option, const std::string& text) {
    if (text.empty()) bad(option, "empty path");
    return text;
}

// The options that take a value, each once except --set.
const std::vector<std::string> VALUE_OPTIONS{"--subsidies",    "--owner-capital", "--damping",          "--equilibrium",
                                             "--start-prices", "--max-iterations", "--report",         "--results",
                                             "--threads",      "--parameters",     "--set",            "--write-parameters"};

// The options that take no value, each once.
const std::vector<std::string> FLAG_OPTIONS{"--progress", "--no-progress"};

// The options whose value may be left out, each once: the file then goes into the results directory.
const std::vector<std::string> OPTIONAL_VALUE_OPTIONS{"--panel", "--arrays"};
constexpr const char* PANEL_FILE = "panel.csv.gz";
constexpr const char* ARRAYS_FILE = "arrays.h5";

bool takes_optional_value(const std::string& option) {
    return std::find(OPTIONAL_VALUE_OPTIONS.begin(), OPTIONAL_VALUE_OPTIONS.end(), option) != OPTIONAL_VALUE_OPTIONS.end();
}

// A bare --panel or --arrays names its file in the results directory.
void resolve_in_results(const ProgramOptions& o, const std::string& option, const char* name, std::string& path) {
    // Needs the final results_dir, so it must run after all options have been applied: in "--panel
    // --results out" the directory comes second.
    if (o.results_dir.empty())
        bad(option, std::string("without a FILE it writes ") + name + " in the --results directory, and none is given");
    path = join_path(o.results_dir, name);
}

// earlier: the flag given before, if any; --progress and --no-progress contradict each other.
void apply_flag(ProgramOptions& o, const std::string& option, const std::string& arg, std::string& earlier) {
    // option is arg up to the first '=', so the two differ for --progress=1 and also for
    // "--progress=".
    if (arg != option) bad(option, "takes no value");
    if (earlier == option) bad(option, "given twice");
    if (!earlier.empty()) bad(option, "cannot be given with " + earlier);
    earlier = option;
    o.progress = option == "--progress" ? ProgressChoice::on : ProgressChoice::off;
}

// Sends one value to its converter and stores the result in the field for that option. The last
// branch takes any name not tested above it, so a new entry in VALUE_OPTIONS needs its own branch,
// or its value would land among the --set values.
void apply_option(ProgramOptions& o, const std::string& option, const std::string& value) {
    if (option == "--subsidies") o.subsidies = subsidy_list(option, value);
    else if (option == "--owner-capital") o.run.owner_capital = owner_capital(option, value);
    else if (option == "--damping") damping(o.run, option, value);
    else if (option == "--equilibrium") o.run.equilibrium = equilibrium_method(option, value);
    else if (option == "--start-prices") start_prices(o.run, option, value);
    else if (option == "--max-iterations") o.run.max_iterations = integer_from_1_to(option, value, INT_MAX);
    else if (option == "--report") o.report_path = path(option, value);
    else if (option == "--results") o.results_dir = path(option, value);
    else if (option == "--threads") o.threads = integer_from_1_to(option, value, MAX_THREADS);
    else if (option == "--parameters") o.parameters_file = path(option, value);
    else if (option == "--write-parameters") o.write_parameters_path = path(option, value);
    else if (option == "--panel") o.panel_path = path(option, value);
    else if (option == "--arrays") o.arrays_path = path(option, value);
    else o.settings.push_back(value); // --set, read after the parse
}

// The option an argument names: "--damping" for "--damping" and "--damping=0.5".
std::string option_name(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// One occurrence of an option: its place among the arguments and its value, if it has one.
struct Occurrence {
    std::size_t at;
    std::string option;
    // Kept apart from an empty value: "--report=" has a value that is empty, a lone --report has
    // none.
    bool has_value;
    std::string value;
};

// The options in the order given, with their values as CLI11 read them: the
// value after '=', or the next argument unless that is an option. CLI11 reads
// a missing value as an empty one, so an empty value counts only where the
// argument says so ("--report=" or "--report" followed by an empty argument).
std::vector<Occurrence> occurrences(const std::vector<std::string>& args,
                                    const std::map<std::string, CLI::Option*>& options) {
    std::map<std::string, std::size_t> taken; // results of each option read so far
    std::vector<Occurrence> found;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) continue;
        const std::string name = option_name(args[i]);
        const auto option = options.find(name);
        // Unknown names and the two progress flags are not in options; the caller deals with them.
        if (option == options.end()) continue;
        const std::vector<std::string>& results = option->second->results();
        // Counted for the '=' form too, although that takes its value from the argument, so that
        // the k-th occurrence stays matched with the k-th result.
        const std::size_t k = taken[name]++;
        Occurrence o{i, name, false, ""};
        // Longer than the name means that an '=' follows. The name ends at the first one, so
        // --set=a.b=1 gives the value a.b=1 with its own '=' intact.
        if (args[i].size() > name.size()) {
            o.has_value = true;
            o.value = args[i].substr(name.size() + 1);
        } else if (k < results.size() && (!results[k].empty() || (i + 1 < args.size() && args[i + 1].empty()))) {
            // For "--report --threads 2" the result is empty and the next argument is not, so this
            // is skipped and --report counts as having no value.
            o.has_value = true;
            o.value = results[k];
        }
        found.push_back(o);
    }
    return found;
}

} // namespace

// Works in passes: cut at --help or --version, let CLI11 pair the values, scan for flags,
// leftovers and options, then resolve the bare options and choose the action. Problems from the
// three scans are collected and compared; other bad arguments go straight to the outer catch, so
// no BadArgument leaves this function.
CommandLine parse_command_line(const std::vector<std::string>& given) {
    CommandLine command;
    try {
        // --help and --version end the command line: what follows them is not read.
        std::vector<std::string> args;
        for (const std::string& arg : given) {
            const std::string name = option_name(arg);
            if (name == "--help" || name == "--version") {
                if (arg != name) throw BadArgument{name + ": takes no value"};
                // What came before is still parsed, so "--threads 0 --help" ends as bad and not as
                // help.
                command.action = name == "--help" ? CommandLine::Action::help : CommandLine::Action::version;
                break;
            }
            args.push_back(arg);
        }

        CLI::App app;
        app.set_help_flag(); // --help, --version and the usage are the program's own
        // Without this CLI11 would throw on unknown arguments and on the progress flags, which are
        // not registered with it; the scans below handle both by position.
        app.allow_extras();
        std::map<std::string, CLI::Option*> options;
        // add_option keeps a reference to each vector. A std::map does not move its elements when
        // more are added, so the references hold while the loop fills it.
        std::map<std::string, std::vector<std::string>> values;
        std::vector<std::string> value_options = VALUE_OPTIONS;
        value_options.insert(value_options.end(), OPTIONAL_VALUE_OPTIONS.begin(), OPTIONAL_VALUE_OPTIONS.end());
        // To CLI11 each value is optional and repeats are all kept, so that missing values and
        // repeats reach the checks below instead of failing in the parser. One occurrence takes at
        // most one value.
        for (const std::string& name : value_options)
            options[name] = app.add_option(name, values[name])
                                ->expected(0, 1)
                                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                ->allow_extra_args(false);
        // "--" would end CLI11's options; here it is an unknown option like any other.
        std::vector<std::string> reversed;
        // This overload of parse expects the last argument first, hence the insertion at the
        // front. args still holds the "--", so a later scan can report it.
        for (const std::string& arg : args)
            if (arg != "--") reversed.insert(reversed.begin(), arg);
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& failure) {
            throw BadArgument{failure.what()};
        }

        // Each problem at its place: the first one given is reported, as a reader
        // of the arguments from the left would meet it.
        std::vector<std::pair<std::size_t, std::string>> problems;
        const std::vector<Occurrence> given_options = occurrences(args, options);
        std::vector<bool> read(args.size(), false); // an option or the value of one
        for (const Occurrence& o : given_options) {
            read[o.at] = true;
            // With "--threads 4" the value is the next argument and is marked as well; with
            // --threads=4 it lies in the same argument, which then differs from the bare name.
            if (o.has_value && args[o.at] == o.option) read[o.at + 1] = true;
        }
        std::string earlier_flag;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string name = option_name(args[i]);
            // The read test keeps an argument already used as a value from being taken for a flag.
            if (read[i] || std::find(FLAG_OPTIONS.begin(), FLAG_OPTIONS.end(), name) == FLAG_OPTIONS.end()) continue;
            // Marked before apply_flag can throw, or the next scan would also report this flag as
            // unknown at the same index.
            read[i] = true;
            try {
                apply_flag(command.options, name, args[i], earlier_flag);
            } catch (const BadArgument& failure) {
                problems.push_back({i, failure.problem});
                // Later flags stay unread and the next scan may list one as unknown, but its index
                // is higher, so this problem still comes first.
                break;
            }
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (read[i]) continue;
            // An unread argument with a leading dash counts as an option and is shown without its
            // value, --foo=3 as '--foo'; the rest are stray words.
            problems.push_back({i, args[i].rfind("-", 0) == 0 ? "unknown option " + in_quotes(option_name(args[i]))
                                                              : "unexpected argument " + in_quotes(args[i])});
            break;
        }
        std::map<std::string, int> seen;
        std::vector<std::string> bare; // optional-value options given without one
        for (const Occurrence& o : given_options) {
            try {
                // The short circuit keeps --set out of the count, which makes it repeatable.
                if (o.option != "--set" && ++seen[o.option] > 1) bad(o.option, "given twice");
                if (o.has_value) apply_option(command.options, o.option, o.value);
                else if (takes_optional_value(o.option)) bare.push_back(o.option);
                else bad(o.option, "missing value");
            } catch (const BadArgument& failure) {
                problems.push_back({o.at, failure.problem});
                break;
            }
        }
        if (!problems.empty()) {
            // Pairs compare by index first: with problems at 4 and 1, the one at 1 is reported.
            // Each scan adds one at most, so there are never more than three.
            const auto first = std::min_element(problems.begin(), problems.end());
            throw BadArgument{first->second};
        }
        // A missing --results directory is thrown from here, so it is reported only when the scans
        // found nothing.
        for (const std::string& option : bare) {
            ProgramOptions& o = command.options;
            if (option == "--panel") resolve_in_results(o, option, PANEL_FILE, o.panel_path);
            else resolve_in_results(o, option, ARRAYS_FILE, o.arrays_path);
        }
        // --help and --version keep their action even when --write-parameters came before them.
        if (command.action == CommandLine::Action::run && !command.options.write_parameters_path.empty())
            command.action = CommandLine::Action::write_parameters;
    } catch (const BadArgument& failure) {
        // Overwrites a help or version action set earlier. The options may be partly filled by now
        // and are not reset.
        command.action = CommandLine::Action::bad;
        command.problem = failure.problem;
    }
    return command;
}

// Adjacent literals join into one string. Defaults, limits and file names are typed in here and
// not taken from constants such as MAX_THREADS, AUTO_START_STEP or PANEL_FILE, so a change to one
// of those has to be repeated in this text.
const char* usage_text() {
    return "Usage: household_model [OPTION]...\n"
           "Solves, simulates and reports the household model once per subsidy.\n"
           "\n"
           "  --subsidies LIST      comma-separated publicly paid shares of the college cost,\n"
           "                        each in [0, 1]; one run each, in the given order\n"
           "                        (default 0.7,0.7999999999999999,0.8999999999999999,0.9999999999999999)\n"
           "  --parameters FILE     the model's parameters from a TOML file (which may set only what it\n"
           "                        changes); the rest keep their defaults\n"
           "  --set NAME=VALUE      one parameter, NAME being table.key (preferences.discount_factor=0.8,\n"
           "                        retirement.survival=[0.9,0.9,0.9,0.9,0.9,0.5,0.3,0]); repeatable,\n"
           "                        applied in order after the file\n"
           "  --write-parameters FILE  write every parameter in force, with its meaning, unit and\n"
           "                        valid range, to FILE and exit without running\n"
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
           "                        rate and tax rate, over the parameters' equilibrium.start_*\n"
           "                        (default 21000,0.217,0); previous: the prices at which the\n"
           "                        latest earlier run of this --subsidies list settled\n"
           "  --max-iterations N    a run that has made N equilibrium iterations without settling\n"
           "                        stops and is not an equilibrium (default 1000)\n"
           "  --report PATH         the text report (default ./debug_out.txt), written to\n"
           "                        PATH.partial and renamed over PATH when all runs are finished\n"
           "  --results DIR         also write ge_path.csv, moments.csv and parameters.toml in DIR\n"
           "                        (created if missing)\n"
           "  --panel [FILE]        also write every simulated person and period of both generations\n"
           "                        to FILE, gzipped CSV (without FILE: DIR/panel.csv.gz of --results),\n"
           "                        and with --results the life-cycle profiles DIR/profiles.csv\n"
           "  --arrays [FILE]       also write the value and policy arrays of each run's last\n"
           "                        iteration to FILE, HDF5 (without FILE: DIR/arrays.h5 of --results)\n"
           "  --threads N           threads of the solver stages, 1 to 1024 (default: the OpenMP\n"
           "                        runtime's, at most 1024); the results do not depend on it\n"
           "  --progress            a progress line on standard error even when it is not a\n"
           "                        terminal (one line per iteration); on a terminal it is shown\n"
           "                        without asking, rewritten in place\n"
           "  --no-progress         no progress line, not even on a terminal\n"
           "  --help                print this help and exit\n"
           "  --version             print the version and exit\n"
           "\n"
           "Exit status: 0 every run settled; 1 the program could not finish; 2 every run finished\n"
           "but at least one is not an equilibrium; 64 bad command line or parameters.\n";
}

// HOUSEHOLD_MODEL_VERSION must be a macro for a string literal, since the two are joined at
// compile time.
const char* version_text() { return "household_model " HOUSEHOLD_MODEL_VERSION; }
