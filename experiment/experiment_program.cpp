/*
 * Takes the command line through to an exit status. The arguments are parsed and checked against
 * each other, the experiment file is read, and the task number is checked against its sizes; then
 * one of four jobs runs: copying a log, checking, merging logs, or the experiment itself. Refusals
 * on the way return the usage status before any model run. Progress and failures leave through the
 * ExperimentCaller, while help, version and the line of --check go straight to standard output.
 */
#include "experiment/experiment_program.h"

#include <omp.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

#include "experiment/experiment_outputs.h"
#include "experiment/experiment_run.h"
#include "experiment/experiment_summary.h"
#include "program_base/model_stages.h"
#include "program_base/model_thread.h"
#include "program_base/output_set.h"
#include "program_base/shown_text.h"
#include "program_base/path_walk.h"
#include "program_base/program_outcome.h"
#include "program_base/thread_stacks.h"

namespace {

// Also returned for a bad experiment file or a refused folder, which keeps 2 free for an
// experiment that finished without settling.
constexpr int EXIT_USAGE = 64;
constexpr const char* PROGRAM = "household_experiment";


// The limits and the version-independent rules are written out by hand here, so a change to
// MAX_THREADS, the outputs or the statuses needs one here too. Reform tasks count through the
// reforms first: with R = 3, reform 2 of offset 1 is task 1 * 3 + 2 = 5.
const char* const USAGE =
    "Usage: household_experiment FILE --out DIR [--resume] [--threads N] [--check]\n"
    "Compares the reforms of the experiment file FILE with its baseline: each economy in its\n"
    "own equilibrium and each reform at the baseline's prices, with the same draws (common\n"
    "random numbers), and welfare as consumption equivalents by group.\n"
    "\n"
    "  --out DIR     the output folder (made if missing): the log experiment.sqlite, then\n"
    "                comparison.csv and welfare.csv\n"
    "  --resume      continue the experiment whose log is in DIR: logged economies and\n"
    "                re-solves are replayed, the first one missing runs\n"
    "  --threads N   threads of the solver stages, 1 to 1024 (default: the file's, else\n"
    "                the OpenMP runtime's); the results do not depend on it\n"
    "  --check       judge FILE, DIR and its log (with --resume, --merge LOG... as they\n"
    "                would) and print seed_offsets=K reforms=R population=N; nothing is\n"
    "                made or run\n"
    "  --phase P --task I   only one task, the others' economies taken from the log:\n"
    "                baseline (I: the seed offset's number, 0..K-1) or reform (I = offset\n"
    "                number * R + reform number, 0..K*R-1)\n"
    "  --merge LOG...  add the economies of these logs (of the same experiment) to DIR's\n"
    "  --copy-log FROM TO [--done MARKER]\n"
    "                copy the log FROM (of this experiment, this user's file) to TO as one\n"
    "                whole file, then make the empty file MARKER; nothing else runs\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 written, every equilibrium settled and every equivalent within its\n"
    "tolerance; 2 written without one of these; 1 could not finish; 64 bad command line or input.\n";

struct Arguments {
    std::string file, out;
    bool resume = false, check = false;
    // 0 means not given: the parser accepts nothing below 1.
    int threads = 0;
    ExperimentPhase phase;
    // Kept apart from the number, since task 0 is a valid task.
    bool task_given = false;
    std::vector<std::string> merge;
    std::vector<std::string> copy; // FROM TO: copy a log, nothing else
    std::string done;              // the marker made after the copy
};

// The caller's fail for the lines of a run's failures.
std::function<void(const std::string&)> failing(const ExperimentCaller& caller) {
    // Captures the caller by reference, so the caller must outlive the returned function. The
    // false leaves out the hint about --help, as the command line was not at fault.
    return [&caller](const std::string& line) { caller.fail(line, false); };
}

// Says each line of text (its lines end in newlines).
void say_lines(const ExperimentCaller& caller, const std::string& text) {
    // For "a\nb\n" this says "a" from 0, "b" from 2, and stops at 4, so the last newline makes no
    // empty line. A text without a final newline still has its tail said: substr clips the
    // overlong length, and the break ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        caller.say(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

int experiment(const Arguments& arguments, const ExperimentSettings& settings, const FolderWalk& out, int threads,
               const ModelStages& stages, const ExperimentCaller& caller) {
    // Set here rather than in run_experiment_program because OpenMP keeps this setting per thread:
    // it has to be made on the thread that opens the parallel regions.
    omp_set_num_threads(threads);
    // False only for a caller that allows --out to be left out; then neither a log nor a file is
    // made.
    const bool writes = !arguments.out.empty();
    return status_of_run([&] {
        // Declared before the hooks, which hold a plain pointer to it, and kept until the outputs
        // are written.
        std::optional<ExperimentLog> log;
        if (writes)
            log.emplace(join_path(arguments.out, EXPERIMENT_LOG_NAME), arguments.resume, settings.identity,
                        settings.text);
        EconomySolver solver(stages);
        ExperimentHooks hooks;
        hooks.progress = caller.say;
        hooks.log = log ? &*log : nullptr;
        hooks.phase = arguments.phase;
        const ExperimentResult result = run_experiment(settings, solver, hooks);
        // A single task leaves the CSV files alone, says no summary and skips the finished
        // callback. It returns 0 even if its equilibrium did not settle; the 2 comes from the run
        // over all phases.
        if (arguments.phase.kind != ExperimentPhase::Kind::all) return 0; // the task is in the log
        if (writes)
            write_output_set(out.folder.get(), arguments.out, EXPERIMENT_OUTPUT_NAMES,
                             {comparison_csv(result, settings.seed_offsets), welfare_csv(result, settings.seed_offsets)},
                             "experiment file");
        // Called after the files are in place and before the summary, so a say that throws during
        // the summary cannot keep the result from the caller.
        if (caller.finished) caller.finished(settings, result);
        say_lines(caller, summary_text(settings, result));
        return result.all_settled && result.all_within_tolerance ? 0 : 2;
    }, failing(caller), settings.baseline.parameters.simulation.population, true);
}

// --merge: DIR's log takes the economies and re-solves of the others that it lacks.
int merge_logs(const Arguments& arguments, const ExperimentSettings& settings, const ExperimentCaller& caller) {
    return status_of_run([&] {
        // Opened as a resume, so the output folder must already hold a log of this experiment;
        // merging does not start a new one.
        ExperimentLog log(join_path(arguments.out, EXPERIMENT_LOG_NAME), true, settings.identity, settings.text);
        // The logs are taken in the order given. If one fails, what the earlier ones added stays.
        for (const std::string& other : arguments.merge)
            caller.say("merged " + std::to_string(log.merge(other)) + " entries from " + other);
        return 0;
    }, failing(caller));
}

// --copy-log FROM TO [--done MARKER].
int copy_one_log(const Arguments& arguments, const ExperimentSettings& settings, const ExperimentCaller& caller) {
    return status_of_run([&] {
        copy_log(arguments.copy[0], arguments.copy[1], settings.identity, arguments.done, EXPERIMENT_LOG);
        return 0;
    }, failing(caller));
}

// --check: the folder, its outputs and its log judged as the run would judge them; the sizes.
int check_only(const Arguments& arguments, const ExperimentSettings& settings, const ExperimentCaller& caller) {
    bool failed = false;
    const std::string problem = checked_folder_and_log(arguments.out, EXPERIMENT_OUTPUT_NAMES, EXPERIMENT_LOG_NAME, arguments.resume, arguments.merge,
                                                       settings.identity, EXPERIMENT_LOG, failed);
    if (!problem.empty()) {
        caller.fail(problem, false);
        // The flag tells a check that could not be carried out (1) from a folder or log that was
        // refused (64).
        return failed ? 1 : EXIT_USAGE;
    }
    std::cout << "seed_offsets=" << settings.seed_offsets << " reforms=" << settings.reforms.size()
              << " population=" << settings.baseline.parameters.simulation.population << std::endl;
    // std::endl has flushed by now, so a failed write to standard output shows in the stream's
    // state.
    return std::cout ? 0 : 1;
}

// Returns false when the program should end here, with status set. That covers --help and
// --version, where the status is normally 0, as well as errors.
bool parse_arguments(const std::vector<std::string>& args, Arguments& arguments, int& status,
                     const ExperimentCaller& caller) {
    CLI::App app{PROGRAM};
    // Called without a name, this removes CLI11's own help option, whose --help would clash with
    // the flag added below.
    app.set_help_flag();
    bool help = false, version = false;
    std::string phase;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_option("FILE", arguments.file);
    CLI::Option* out = app.add_option("--out", arguments.out);
    app.add_flag("--resume", arguments.resume);
    app.add_flag("--check", arguments.check);
    app.add_option("--threads", arguments.threads)->check(CLI::Range(1, MAX_THREADS));
    app.add_option("--phase", phase)->check(CLI::IsMember({"baseline", "reform"}));
    CLI::Option* task = app.add_option("--task", arguments.phase.task)->check(CLI::Range(0, 100000000));
    // A vector option takes as many values as follow it, so the experiment file belongs before
    // --merge, not after its logs.
    app.add_option("--merge", arguments.merge);
    app.add_option("--copy-log", arguments.copy)->expected(2);
    app.add_option("--done", arguments.done);
    // CLI11 takes the arguments of a vector from its back, so they must be handed over in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        caller.fail(failure.what(), true);
        status = EXIT_USAGE;
        return false;
    }
    // Comes before the rules below, so --help works without an experiment file. An option that
    // does not parse has already been refused above.
    if (help || version) {
        std::cout << (help ? USAGE : "household_experiment 1.0.0\n") << std::flush;
        status = std::cout ? 0 : 1;
        return false;
    }
    arguments.task_given = task->count() > 0;
    if (phase == "baseline") arguments.phase.kind = ExperimentPhase::Kind::baseline;
    if (phase == "reform") arguments.phase.kind = ExperimentPhase::Kind::reform;
    std::string problem;
    const bool copying = !arguments.copy.empty();
    // The first rule that matches decides, so the order matters. The branch that sets an empty
    // problem ends the chain for a valid copy, which would otherwise be refused for lacking --out.
    // An --out typed with an empty value is refused even where the caller may omit it. --task and
    // --phase must come together, and --merge goes with --resume only under --check.
    if (arguments.file.empty()) problem = "no experiment file";
    else if (copying && (!arguments.out.empty() || arguments.resume || arguments.check || !arguments.merge.empty() ||
                         !phase.empty() || arguments.threads != 0))
        problem = "--copy-log takes the experiment file and --done, nothing else";
    else if (!arguments.done.empty() && !copying) problem = "--done is for --copy-log";
    else if (copying) problem = "";
    else if (arguments.out.empty() && (out->count() > 0 || !caller.out_optional || arguments.resume || arguments.check ||
                                       !phase.empty() || !arguments.merge.empty()))
        problem = "--out: the output folder is missing";
    else if (arguments.task_given != !phase.empty()) problem = "--phase takes --task I, and only it";
    else if (!arguments.merge.empty() && (!phase.empty() || (arguments.resume && !arguments.check)))
        problem = "--merge takes no --phase and no --resume";
    if (!problem.empty()) {
        caller.fail(problem, true);
        status = EXIT_USAGE;
        return false;
    }
    return true;
}

// Empty when the task is one of the experiment's.
std::string task_problem(const Arguments& arguments, const ExperimentSettings& s) {
    // Two offsets and three reforms give 2 * 3 = 6 reform tasks, so 5 is the last one accepted.
    // Without a phase the count is worked out but not used.
    const long tasks = arguments.phase.kind == ExperimentPhase::Kind::baseline
                           ? s.seed_offsets
                           : static_cast<long>(s.seed_offsets) * static_cast<long>(s.reforms.size());
    if (arguments.phase.kind == ExperimentPhase::Kind::all || arguments.phase.task < tasks) return "";
    return "--task: the experiment's " + std::string(arguments.phase.kind == ExperimentPhase::Kind::baseline ? "baseline"
                                                                                                           : "reform") +
           " tasks are 0 to " + std::to_string(tasks - 1) + ", not " + std::to_string(arguments.phase.task);
}

} // namespace

// Leaves finished unset and out_optional false, so the stand-alone program insists on --out.
ExperimentCaller standard_error_caller() {
    ExperimentCaller caller;
    caller.say = [](const std::string& line) { std::cerr << line << std::endl; };
    caller.fail = [](const std::string& line, bool bad_usage) {
        // One line, whatever the text it quotes holds (a name with a line end in it).
        std::cerr << PROGRAM << ": " << escaped_text(line) << std::endl;
        if (bad_usage) std::cerr << "Try 'household_experiment --help'." << std::endl;
    };
    return caller;
}

int run_experiment_program(const std::vector<std::string>& args) {
    return run_experiment_program(args, model_stages(), standard_error_caller());
}

int run_experiment_program(const std::vector<std::string>& args, const ModelStages& stages,
                           const ExperimentCaller& caller) {
    Arguments arguments;
    int status = 0;
    if (!parse_arguments(args, arguments, status, caller)) return status;
    ExperimentSettings settings;
    // Read before every job, copying and merging included, because they compare logs with the
    // identity worked out from it.
    std::string problem = read_experiment_file(arguments.file, settings);
    // Cannot be part of the argument rules: the number of tasks is known only once the file is
    // read.
    if (problem.empty()) problem = task_problem(arguments, settings);
    if (!problem.empty()) {
        caller.fail(problem, false);
        return EXIT_USAGE;
    }
    if (!arguments.copy.empty()) return copy_one_log(arguments, settings, caller);
    // Returns before the output folder is judged for a run, since a check has its own judging and
    // must not make anything.
    if (arguments.check) return check_only(arguments, settings, caller);
    FolderWalk out;
    // The walk is kept open until the end, as its folder handle is the one the outputs are written
    // through.
    if (!arguments.out.empty()) out = judged_output_folder(arguments.out, EXPERIMENT_OUTPUT_NAMES, true, problem);
    if (!problem.empty()) {
        caller.fail(problem, false);
        return EXIT_USAGE;
    }
    if (!arguments.merge.empty()) return merge_logs(arguments, settings, caller);
    // The command line wins over the file; if neither names a number, 0 is passed on. The same
    // result sizes the model thread and the OpenMP team.
    const int threads = solver_team_size(arguments.threads > 0 ? arguments.threads : settings.threads);
    // The economies share one run state: a run's second generation stays beside the next one's first.
    status = run_on_model_thread(threads, settings.baseline.parameters.simulation.population, true,
                                 [&] { return experiment(arguments, settings, out, threads, stages, caller); }, problem,
                                 experiment_person_bytes(settings.seed_offsets, static_cast<int>(settings.reforms.size())));
    // problem was empty before the model thread was asked for, so a text here comes from that
    // call. Failures inside the experiment have already gone through the caller.
    if (!problem.empty()) caller.fail(problem, false);
    return status;
}
