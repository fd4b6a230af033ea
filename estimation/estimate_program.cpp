/*
 * Takes the program from its arguments to its exit status. run_estimate_program parses the command
 * line, then reads the estimation file, then branches: copying a log and --check return before the
 * output folder is judged, merging returns after it, and an estimation goes on to a model thread.
 * There, estimate opens the log, hands it to the evaluator, runs the chosen phases, and, unless a
 * single earlier phase was asked for, writes the outputs and prints a summary. The settings are
 * filled once and then passed by const reference to the later steps. Messages, progress and the
 * summary go to standard error, while the help, the version and the --check line go to standard
 * output.
 */
#include "estimation/estimate_program.h"

#include <omp.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>

#include "estimation/evaluation_log.h"
#include "estimation/estimation_outputs.h"
#include "model/storage.h"
#include "program_base/address_space.h"
#include "program_base/in_process_model.h"
#include "program_base/model_thread.h"
#include "program_base/program_outcome.h"
#include "program_base/model_stages.h"
#include "program_base/moment_names.h"
#include "program_base/output_error.h"
#include "program_base/parameter_file.h"
#include "program_base/path_walk.h"
#include "program_base/shown_text.h"
#include "program_base/thread_stacks.h"

namespace {

constexpr int EXIT_USAGE = 64;
constexpr const char* PROGRAM = "household_estimate";

// One line, whatever the text it quotes holds.
void fail_line(const std::string& line) { std::cerr << PROGRAM << ": " << escaped_text(line) << std::endl; }

// Written to standard output by --help. The combinations of options it describes are enforced by
// hand in parse_arguments, so a change to one needs the same change in the other.
const char* const USAGE =
    "Usage: household_estimate FILE --out DIR [--resume] [--threads N]\n"
    "Fits the free parameters of the household model to target moments by the simulated\n"
    "method of moments, as the estimation file FILE says.\n"
    "\n"
    "  --out DIR     the output folder (made if missing): the log estimation.sqlite, then\n"
    "                estimates.csv, fit.csv, best_parameters.toml, evaluations.csv, summary.csv,\n"
    "                diagnostics.csv, jacobian.csv, covariance.csv, profiles.csv\n"
    "  --resume      continue the estimation whose log is in DIR: logged evaluations are\n"
    "                replayed, the first one missing runs\n"
    "  --threads N   threads of the solver stages, 1 to 1024 (default: the file's, else\n"
    "                the OpenMP runtime's); the results do not depend on it\n"
    "  --phase P     only phase P, the phases before it taken from the log: start (the\n"
    "                covariance runs and the start), sobol (with --chunk I/N: the points\n"
    "                i with i mod N = I), local (with --search K: the K-th local search),\n"
    "                finish (the polish, the covariance runs at the estimate, the Jacobian,\n"
    "                the profiles and the outputs; every local search logged)\n"
    "  --merge LOG...  add the evaluations of these logs (of the same estimation) to DIR's\n"
    "  --check       judge FILE, DIR and its log (with --resume, --merge LOG... as those\n"
    "                would) and print the Sobol points and local searches\n"
    "                (sobol_points=N local_searches=K population=P); nothing is made or run\n"
    "  --copy-log FROM TO [--done MARKER]\n"
    "                copy the log FROM (of this estimation, this user's file) to TO as one\n"
    "                whole file, put in place when complete; then make MARKER, if given\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 estimate and standard errors written; 2 estimate written without the\n"
    "standard errors at some step, or with a check beyond its bound (diagnostics.csv, a line\n"
    "each); 1 could not finish; 64 bad command line or input.\n";

// Filled by parse_arguments and read-only afterwards. An empty string or vector means that the
// option was not given, which is how run_estimate_program picks the job to do.
struct Arguments {
    std::string file, out;
    bool resume = false;
    // 0 means not given: the option itself accepts 1 and up, so 0 can stand for "use the file's
    // number".
    int threads = 0;
    PhaseSelection phases;
    std::vector<std::string> merge; // logs to merge into DIR's, instead of evaluating
    bool check = false;             // judge the estimation and print its phases' sizes, nothing else
    std::vector<std::string> copy;  // FROM TO: copy a log, nothing else
    std::string done;               // the marker made after the copy
};

// A planted stop for the tests of --resume: HOUSEHOLD_ESTIMATE_STOP_AFTER=N ends the
// process by SIGKILL once N evaluations have been made (not replayed) and logged.
long stop_after() {
    const char* text = std::getenv("HOUSEHOLD_ESTIMATE_STOP_AFTER");
    // 0 means no planted stop, and Progress tests for it. Unset and empty text give 0 here; below,
    // trailing characters or a number under 1 do too, so "3" stops after three evaluations while
    // "3x" and "-3" stop nothing.
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end == '\0' && n > 0 ? n : 0;
}

// Fixed-point text with the given number of decimals, used for the seconds of an evaluation:
// 12.345 with one digit gives "12.3". The buffer holds 63 characters and snprintf cuts anything
// longer.
std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// A p-value to the digits it has: near 1 as its distance from 1, which %g would round away.
std::string p_value_text(const JStatistic& j) {
    // With a complement of 3e-7 the p-value is 0.9999997, which a few significant digits would
    // show as 1; the text becomes "1 - " and the complement instead.
    if (j.p_complement < 1e-4) return "1 - " + summary_number(j.p_complement);
    return summary_number(j.p_value);
}

// The progress line of one evaluation, on standard error.
class Progress {
public:
    // Keeps a reference to the settings, which must therefore outlive the evaluator that is given
    // this object. A stop of 0 turns the planted stop off.
    Progress(const EstimationSettings& settings, long stop) : settings_(settings), stop_(stop) {}
    void operator()(const EvaluationRecord& r) {
        ++number_;
        // Covariance runs and penalised evaluations are left out of the best, as neither is a
        // candidate for the estimate. The comparison is strict, so on a tie the first value stays,
        // and have_best_ spares best_ a made-up starting value.
        if (r.fit() && !covariance_phase(r.phase) && (!have_best_ || r.objective < best_)) {
            best_ = r.objective;
            have_best_ = true;
        }
        std::string line = "evaluation " + std::to_string(number_) + " (" + r.phase + " #" +
                           std::to_string(r.sequence) + "): ";
        // A covariance run is told apart by its seed offset, so that is shown in place of an
        // objective, and the best so far is repeated unchanged after it.
        line += covariance_phase(r.phase) ? "seed offset " + std::to_string(r.seed_offset)
                                        : "objective " + summary_number(r.objective);
        line += ", best " + (have_best_ ? summary_number(best_) : std::string("none"));
        line += ", " + r.status;
        if (!r.fit()) line += " (" + penalty_reason(settings_, r) + ")";
        line += " after " + std::to_string(r.iterations) + " iterations";
        line += r.replayed ? ", from the log" : ", " + fixed(r.seconds, 1) + " s";
        std::cerr << line << std::endl;
        // std::endl has flushed the line above, so the kill cuts off none of it. Replayed
        // evaluations do not count: with a stop of 3, a resumed run that first replays 3
        // evaluations ends at number 6. SIGKILL cannot be caught, so no destructor or handler
        // runs, as in a real crash.
        if (!r.replayed && stop_ > 0 && ++made_ >= stop_) std::raise(SIGKILL);
    }

private:
    const EstimationSettings& settings_;
    // number_ counts replayed and new evaluations alike and is the one shown; made_ counts the new
    // ones, and moves only while a stop is set.
    long number_ = 0, made_ = 0, stop_;
    bool have_best_ = false;
    double best_ = 0;
};

// Builds the whole report as one string: parameters, moments, searches, polish, problems with the
// standard errors, diagnostics, profiles and the J statistic. Sections with nothing to say are
// left out. Parameter j is the same index in the free list, in the standard errors and in the
// estimate's used values, so these must keep one order.
void summary_table(const EstimationSettings& s, const EstimationResult& result, const Evaluator& evaluator) {
    std::string table = "\nestimate (" + result.estimate.phase + " #" + std::to_string(result.estimate.sequence) +
                        "), objective " + summary_number(result.estimate.objective) + ", " +
                        std::to_string(evaluator.evaluations()) + " evaluations\n";
    table += "  " + table_column("parameter", 40) + table_column("estimate", 14) + table_column("s.e., step " + summary_number(s.relative_steps[0]), 18) +
             "s.e., step " + summary_number(s.relative_steps[1]) + "\n";
    for (std::size_t j = 0; j < s.free.size(); ++j) {
        table += "  " + table_column(s.free[j].name, 40) + table_column(summary_number(result.estimate.used[j]), 14);
        // A step without standard errors shows "-" in its column so that the columns stay aligned;
        // its reason follows further down, by relative step.
        for (const StepErrors& step : result.steps)
            table += table_column(step.given ? summary_number(step.standard_errors[j]) : std::string("-"), 18);
        table += "\n";
    }
    // Residuals run in the order of the targets, whereas the model's moments are indexed by moment
    // number, hence r[i] beside moments[t.moment] in the loop.
    const std::vector<double> r = residuals(s.targets, result.estimate.moments);
    table += "  " + table_column("moment", 40) + table_column("target", 14) + table_column("model", 18) + "residual\n";
    for (std::size_t i = 0; i < s.targets.size(); ++i) {
        const Target& t = s.targets[i];
        table += "  " + table_column(moment_names()[t.moment], 40) + table_column(summary_number(t.value), 14) +
                 table_column(summary_number(result.estimate.moments[t.moment]), 18) + summary_number(r[i]) + "\n";
    }
    for (const SearchResult& search : result.searches)
        table += "  " + search.phase + ": " + std::to_string(search.evaluations) + " evaluations, " + search.stopped +
                 (search.found ? ", objective " + summary_number(search.best.objective) : std::string(", no fit")) + "\n";
    const SearchSpread spread = search_spread(s, result);
    // A negative index means that there is no pair of searches to compare. The distance is a
    // fraction of a bound's width, so 0.03 prints as 3 %.
    if (spread.best >= 0)
        table += "  the two best local searches (" + result.searches[spread.best].phase + ", " +
                 result.searches[spread.second].phase + ") ended at objectives " +
                 summary_number(result.searches[spread.best].best.objective) + " and " +
                 summary_number(result.searches[spread.second].best.objective) + ", up to " +
                 summary_number(100 * spread.distance) + " % of a bound's width apart (" + s.free[spread.farthest].name +
                 ")\n";
    if (result.polish.made)
        table += "  polish: " + std::to_string(result.polish.evaluations) + " evaluations, " +
                 std::to_string(result.polish.moves) + " moves, objective " + summary_number(result.searched.objective) +
                 " -> " + summary_number(result.estimate.objective) + "; " + result.polish.ended + "\n";
    for (const StepErrors& step : result.steps)
        if (!step.given) table += "  no standard errors at the step " + summary_number(step.relative_step) + ": " + step.problem + "\n";
    if (result.steps[0].given && result.steps[1].given)
        table += "  the two steps' standard errors differ by at most " + summary_number(100 * result.agreement) + " %\n";
    for (const std::string& line : result.diagnostics.lines) table += "  " + line + "\n";
    // Looks for profile points that beat the estimate, a sign that the search did not end at the
    // lowest objective. Penalised points are skipped and equality does not count. With an estimate
    // at 5.0 and points at 5.2, 4.9 and 4.7, the line reports 2 points, the lowest 4.7.
    for (std::size_t j = 0; j < s.free.size(); ++j) {
        int below = 0;
        const ProfilePoint* lowest = nullptr;
        for (const ProfilePoint& point : result.profiles)
            if (point.parameter == static_cast<int>(j) && point.record.fit() &&
                point.record.objective < result.estimate.objective) {
                ++below;
                if (lowest == nullptr || point.record.objective < lowest->record.objective) lowest = &point;
            }
        if (lowest != nullptr)
            table += "  the profile of " + s.free[j].name + " is lower than the estimate at " + std::to_string(below) +
                     (below == 1 ? " point" : " points") + ", the lowest " + summary_number(lowest->record.objective) +
                     " at " + summary_number(lowest->record.used[j]) + "\n";
    }
    // When there is no statistic its reason is printed, if there is one; with neither, the report
    // says nothing about J.
    if (result.j.ok)
        table += "  J = " + summary_number(result.j.value) + " with " + std::to_string(result.j.degrees) +
                 " degrees of freedom, p = " + p_value_text(result.j) + " (weights of the " + result.j_weights + ")\n";
    else if (!result.no_j.empty())
        table += "  no J statistic: " + result.no_j + "\n";
    // Columns are padded to their width, which leaves blanks at line ends; they are trimmed from
    // the finished text, which then goes out in one write.
    std::cerr << without_trailing_spaces(table) << std::flush;
}

int estimate(const Arguments& arguments, const EstimationSettings& settings, const FolderWalk& out, int threads,
             const ModelStages& stages) {
    // OpenMP keeps this setting for the thread that makes the call, so it belongs here, on the
    // thread that runs the evaluations, and would not carry over if it were made in
    // run_estimate_program.
    omp_set_num_threads(threads);
    return status_of_run([&] {
        // Declared before the evaluator, which receives its address: locals are destroyed in
        // reverse order, so the log outlives its user.
        EvaluationLog log(join_path(arguments.out, LOG_NAME), arguments.resume,
                          settings.identity, settings.text);
        Evaluator evaluator(settings, in_process_model(settings.subsidy, settings.run, stages), &log,
                            Progress(settings, stop_after()));
        const EstimationResult result = run_estimation(settings, evaluator, arguments.phases);
        // A start, sobol or local run ends here with status 0 and writes no outputs, since there
        // is no final estimate to report yet. The finish phase and a run of all phases go on to
        // the outputs.
        const PhaseSelection::Kind kind = arguments.phases.kind;
        if (kind == PhaseSelection::Kind::start || kind == PhaseSelection::Kind::sobol ||
            kind == PhaseSelection::Kind::local)
            return 0; // the phase is in the log
        write_outputs(out.folder.get(), arguments.out, output_texts(settings, evaluator, result, log.in_phase_order()));
        summary_table(settings, result, evaluator);
        // Outputs are already written at this point, so 2 reports doubt about the standard errors,
        // not a failure. It takes both steps' standard errors and no flagged check to give 0; a
        // check beyond its bound that does not give status leaves the 0 alone.
        return result.steps[0].given && result.steps[1].given && result.diagnostics.flagged() == 0 ? 0 : 2;
    }, fail_line, settings.base.simulation.population, true);
}

// A log's work: status 64 for what the log refuses, 1 for what fails, each with its line.
int log_work(const std::function<void()>& work) {
    return status_of_run([&] {
        work();
        return 0;
    }, fail_line);
}

// --merge: DIR's log takes the evaluations of the others that it lacks.
int merge_logs(const Arguments& arguments, const EstimationSettings& settings) {
    return log_work([&] {
        // The fixed true is the argument that --resume sets in estimate: a merge adds to DIR's
        // log, and the command line refuses --resume beside --merge here.
        EvaluationLog log(join_path(arguments.out, LOG_NAME), true, settings.identity, settings.text);
        for (const std::string& other : arguments.merge) {
            // Logs are merged in the order given, with one line for each. If one fails, the loop
            // ends there and the logs after it are not read.
            const int added = log.merge(other);
            std::cerr << "merged " << added << " evaluations from " << other << std::endl;
        }
    });
}

// --copy-log FROM TO [--done MARKER].
int copy_one_log(const Arguments& arguments, const EstimationSettings& settings) {
    // Both elements exist: the parser takes exactly two values for --copy-log, and the caller
    // comes here only when the list is not empty. An empty done means that no marker was asked
    // for.
    return log_work([&] { copy_log(arguments.copy[0], arguments.copy[1], settings.identity, arguments.done, ESTIMATION_LOG); });
}

// --check: the folder, its outputs and its log judged as the run would judge them.
int check_only(const Arguments& arguments, const EstimationSettings& settings) {
    // Tells the two kinds of problem apart: a check that could not be carried out gives 1, a
    // folder or log that is refused gives 64.
    bool failed = false;
    const std::string problem = checked_folder_and_log(arguments.out, OUTPUT_NAMES, LOG_NAME, arguments.resume,
                                                       arguments.merge, settings.identity, ESTIMATION_LOG, failed);
    if (!problem.empty()) {
        fail_line(problem);
        return failed ? 1 : EXIT_USAGE;
    }
    // One line of key=value pairs for a script, which can size its --chunk and --search jobs from
    // it. The flush by std::endl comes before the stream is tested, so a failed write gives status
    // 1.
    std::cout << "sobol_points=" << settings.sobol_points << " local_searches=" << local_search_count(settings)
              << " population=" << settings.base.simulation.population << std::endl;
    return std::cout ? 0 : 1;
}

// Returns true when there is a job to do. False means that the program ends with status as set
// here, which is 0 after --help or --version, so false alone is not an error.
bool parse_arguments(const std::vector<std::string>& args, Arguments& arguments, int& status) {
    CLI::App app{"household_estimate"};
    // Without arguments this removes CLI11's own help flag, so --help below is an ordinary flag
    // and prints USAGE.
    app.set_help_flag();
    bool help = false, version = false;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_option("FILE", arguments.file);
    app.add_option("--out", arguments.out);
    app.add_flag("--resume", arguments.resume);
    app.add_option("--threads", arguments.threads)->check(CLI::Range(1, MAX_THREADS));
    std::string phase, chunk;
    app.add_option("--phase", phase)->check(CLI::IsMember({"start", "sobol", "local", "finish"}));
    app.add_option("--chunk", chunk);
    app.add_option("--search", arguments.phases.search)->check(CLI::Range(1, 1000000));
    app.add_option("--merge", arguments.merge);
    app.add_flag("--check", arguments.check);
    app.add_option("--copy-log", arguments.copy)->expected(2);
    app.add_option("--done", arguments.done);
    // CLI11's parse of a vector takes the arguments from its back, so they must be handed over in
    // reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        fail_line(failure.what());
        std::cerr << "Try 'household_estimate --help'." << std::endl;
        status = EXIT_USAGE;
        return false;
    }
    // Comes before the checks of combinations, so --help works without an estimation file. With
    // both flags the help is printed.
    if (help || version) {
        std::cout << (help ? USAGE : "household_estimate 1.0.0\n") << std::flush;
        status = std::cout ? 0 : 1;
        return false;
    }
    std::string problem;
    using Kind = PhaseSelection::Kind;
    PhaseSelection& phases = arguments.phases;
    if (phase == "start") phases.kind = Kind::start;
    if (phase == "sobol") phases.kind = Kind::sobol;
    if (phase == "local") phases.kind = Kind::local;
    if (phase == "finish") phases.kind = Kind::finish;
    // For "3/8" the first strtol stops at the slash and the second at the end, giving i = 3 and n
    // = 8. "3" leaves n at 0, "8/8" breaks i < n and "3/8x" leaves text behind, so all three are
    // refused. The limit on n also keeps both numbers within an int.
    if (!chunk.empty()) {
        char* end = nullptr;
        const long i = std::strtol(chunk.c_str(), &end, 10);
        const long n = *end == '/' ? std::strtol(end + 1, &end, 10) : 0;
        if (*end != '\0' || !(n >= 1 && n <= 1000000 && i >= 0 && i < n)) problem = "--chunk: expected I/N with 0 <= I < N";
        phases.chunk = static_cast<int>(i);
        phases.chunks = static_cast<int>(n);
    }
    const bool copying = !arguments.copy.empty();
    // The first condition that holds decides the message and replaces one set for the chunk; with
    // none, the chunk's message stands. The comparison of search with the local phase refuses both
    // --search without that phase and that phase without --search. --merge with --resume is let
    // through under --check, which judges them together.
    if (arguments.file.empty()) problem = "no estimation file";
    else if (copying && (!arguments.out.empty() || arguments.resume || arguments.check || !arguments.merge.empty() ||
                         phases.kind != Kind::all || arguments.threads != 0))
        problem = "--copy-log takes the estimation file and --done, nothing else";
    else if (!arguments.done.empty() && !copying) problem = "--done is for --copy-log";
    else if (copying) problem = "";
    else if (arguments.out.empty()) problem = "--out: the output folder is missing";
    else if (!chunk.empty() && phases.kind != Kind::sobol) problem = "--chunk is for --phase sobol";
    else if ((phases.search != 0) != (phases.kind == Kind::local)) problem = "--phase local takes --search K, and only it";
    else if (!arguments.merge.empty() && (phases.kind != Kind::all || (arguments.resume && !arguments.check)))
        problem = "--merge takes no --phase and no --resume";
    if (!problem.empty()) {
        fail_line(problem);
        std::cerr << "Try 'household_estimate --help'." << std::endl;
        status = EXIT_USAGE;
        return false;
    }
    return true;
}

} // namespace

// Supplies the model's own stages; the other overload does the work and lets a test pass its own.
int run_estimate_program(const std::vector<std::string>& args) { return run_estimate_program(args, model_stages()); }

int run_estimate_program(const std::vector<std::string>& args, const ModelStages& stages) {
    Arguments arguments;
    int status = 0;
    if (!parse_arguments(args, arguments, status)) return status;
    EstimationSettings settings;
    std::string problem = read_estimation_file(arguments.file, settings);
    if (!problem.empty()) {
        fail_line(problem);
        return EXIT_USAGE;
    }
    // Copying must branch off here, since it takes no --out and the folder below would have an
    // empty name. --check leaves here too, as it judges the folder by its own call.
    if (!arguments.copy.empty()) return copy_one_log(arguments, settings);
    if (arguments.check) return check_only(arguments, settings);
    // The folder found here stays held in out until the outputs are written through it, so out
    // must live as long as the run.
    const FolderWalk out = judged_output_folder(arguments.out, OUTPUT_NAMES, true, problem);
    if (!problem.empty()) {
        fail_line(problem);
        return EXIT_USAGE;
    }
    // The parser could not check this, as the number of searches is known only once the file is
    // read. With 5 local searches, --search 6 is refused here, before the log is opened.
    if (arguments.phases.kind == PhaseSelection::Kind::local && arguments.phases.search > local_search_count(settings)) {
        fail_line("--search: the estimation makes " + std::to_string(local_search_count(settings)) + " local searches, not " +
                  std::to_string(arguments.phases.search));
        return EXIT_USAGE;
    }
    if (!arguments.merge.empty()) return merge_logs(arguments, settings);
    // The command line wins over the file, and what is left, possibly 0, is for solver_team_size
    // to settle.
    const int threads = solver_team_size(arguments.threads > 0 ? arguments.threads : settings.threads);
    // The evaluations share one run state: a run's second generation stays beside the next one's first.
    status = run_on_model_thread(threads, settings.base.simulation.population, true,
                                 [&] { return estimate(arguments, settings, out, threads, stages); }, problem);
    // A problem here comes from starting or running the thread, not from the estimation, whose own
    // failures status_of_run has already reported through fail_line.
    if (!problem.empty()) fail_line(problem);
    return status;
}
