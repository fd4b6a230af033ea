#include "experiment/experiment_program.h"

#include <omp.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "experiment/experiment_outputs.h"
#include "experiment/experiment_run.h"
#include "program_base/model_stages.h"
#include "program_base/model_thread.h"
#include "program_base/output_set.h"
#include "program_base/path_walk.h"
#include "program_base/program_outcome.h"
#include "program_base/thread_stacks.h"

namespace {

constexpr int EXIT_USAGE = 64;
constexpr const char* PROGRAM = "household_experiment";

void fail_line(const std::string& line) { std::cerr << PROGRAM << ": " << line << std::endl; }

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
    int threads = 0;
    ExperimentPhase phase;
    bool task_given = false;
    std::vector<std::string> merge;
    std::vector<std::string> copy; // FROM TO: copy a log, nothing else
    std::string done;              // the marker made after the copy
};

std::string general(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}


// Per reform and equilibrium: the prices' changes and everyone's equivalents.
void summary_table(const ExperimentSettings& s, const ExperimentResult& result) {
    std::string table = "\n" + std::to_string(result.economies.size()) + " economies, " +
                        std::to_string(result.rescaled_solves + result.rescaled_replayed) +
                        " re-solves of a baseline for the re-optimised equivalents, over " +
                        std::to_string(s.seed_offsets) + (s.seed_offsets == 1 ? " seed offset\n" : " seed offsets\n");
    table += "  " + table_column("reform", 28) + table_column("equilibrium", 12) + table_column("wage %", 12) + table_column("rate %", 12) +
             table_column("tax %", 12) + table_column("welfare", 14) + table_column("CEV held %", 14) + table_column("CEV re-opt. %", 14) +
             table_column("gen. 2 held %", 14) + "gen. 2 re-opt. %\n";
    const auto percent = [&](const std::string& reform, EconomyKind kind, const std::string& quantity) {
        for (const ComparisonRow& r : result.comparison)
            if (r.reform == reform && r.kind == kind && r.quantity == quantity) return general(r.percent.mean);
        return std::string("-");
    };
    const auto everyone = [&](const std::string& reform, EconomyKind kind, int generation, bool held) {
        for (const WelfareRow& w : result.welfare)
            if (w.reform == reform && w.kind == kind && w.generation == generation && w.group_kind == "everyone")
                return general(held ? w.held.mean : w.reoptimised.mean);
        return std::string("-");
    };
    for (const Reform& reform : s.reforms)
        for (EconomyKind kind : {EconomyKind::general, EconomyKind::partial})
            table += "  " + table_column(reform.name, 28) + table_column(economy_kind_name(kind), 12) +
                     table_column(percent(reform.name, kind, "wage"), 12) + table_column(percent(reform.name, kind, "interest_rate"), 12) +
                     table_column(percent(reform.name, kind, "tax_rate"), 12) + table_column(percent(reform.name, kind, "welfare"), 14) +
                     table_column(everyone(reform.name, kind, 1, true), 14) + table_column(everyone(reform.name, kind, 1, false), 14) +
                     table_column(everyone(reform.name, kind, 2, true), 14) + everyone(reform.name, kind, 2, false) + "\n";
    for (const EconomyNote& e : result.economies)
        if (e.kind != EconomyKind::partial && e.ended != LoopEnd::settled)
            table += "  not settled: " + (e.reform.empty() ? std::string("the baseline") : "the reform \"" + e.reform + "\"") +
                     " at seed offset number " + std::to_string(e.offset) + " (" + loop_end_name(e.ended) + ")\n";
    if (!result.all_within_tolerance)
        table += "  some re-optimised equivalents are not within the tolerance " + general(s.cev_tolerance) +
                 " (welfare.csv: cev_reoptimised_within_tolerance)\n";
    std::cerr << without_trailing_spaces(table) << std::flush;
}

int experiment(const Arguments& arguments, const ExperimentSettings& settings, const FolderWalk& out, int threads,
               const ModelStages& stages) {
    omp_set_num_threads(threads);
    return status_of_run([&] {
        ExperimentLog log(join_path(arguments.out, EXPERIMENT_LOG_NAME), arguments.resume, settings.identity,
                          settings.text);
        EconomySolver solver(stages);
        ExperimentHooks hooks;
        hooks.progress = [](const std::string& line) { std::cerr << line << std::endl; };
        hooks.log = &log;
        hooks.phase = arguments.phase;
        const ExperimentResult result = run_experiment(settings, solver, hooks);
        if (arguments.phase.kind != ExperimentPhase::Kind::all) return 0; // the task is in the log
        write_output_set(out.folder.get(), arguments.out, EXPERIMENT_OUTPUT_NAMES,
                         {comparison_csv(result, settings.seed_offsets), welfare_csv(result, settings.seed_offsets)},
                         "experiment file");
        summary_table(settings, result);
        return result.all_settled && result.all_within_tolerance ? 0 : 2;
    }, fail_line, settings.baseline.parameters.simulation.population, true);
}

// --merge: DIR's log takes the economies and re-solves of the others that it lacks.
int merge_logs(const Arguments& arguments, const ExperimentSettings& settings) {
    return status_of_run([&] {
        ExperimentLog log(join_path(arguments.out, EXPERIMENT_LOG_NAME), true, settings.identity, settings.text);
        for (const std::string& other : arguments.merge)
            std::cerr << "merged " << log.merge(other) << " entries from " << other << std::endl;
        return 0;
    }, fail_line);
}

// --copy-log FROM TO [--done MARKER].
int copy_one_log(const Arguments& arguments, const ExperimentSettings& settings) {
    return status_of_run([&] {
        copy_log(arguments.copy[0], arguments.copy[1], settings.identity, arguments.done, EXPERIMENT_LOG);
        return 0;
    }, fail_line);
}

// --check: the folder, its outputs and its log judged as the run would judge them; the sizes.
int check_only(const Arguments& arguments, const ExperimentSettings& settings) {
    bool failed = false;
    const std::string problem = checked_folder_and_log(arguments.out, EXPERIMENT_OUTPUT_NAMES, EXPERIMENT_LOG_NAME, arguments.resume, arguments.merge,
                                                       settings.identity, EXPERIMENT_LOG, failed);
    if (!problem.empty()) {
        fail_line(problem);
        return failed ? 1 : EXIT_USAGE;
    }
    std::cout << "seed_offsets=" << settings.seed_offsets << " reforms=" << settings.reforms.size()
              << " population=" << settings.baseline.parameters.simulation.population << std::endl;
    return std::cout ? 0 : 1;
}

bool parse_arguments(const std::vector<std::string>& args, Arguments& arguments, int& status) {
    CLI::App app{PROGRAM};
    app.set_help_flag();
    bool help = false, version = false;
    std::string phase;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_option("FILE", arguments.file);
    app.add_option("--out", arguments.out);
    app.add_flag("--resume", arguments.resume);
    app.add_flag("--check", arguments.check);
    app.add_option("--threads", arguments.threads)->check(CLI::Range(1, MAX_THREADS));
    app.add_option("--phase", phase)->check(CLI::IsMember({"baseline", "reform"}));
    CLI::Option* task = app.add_option("--task", arguments.phase.task)->check(CLI::Range(0, 100000000));
    app.add_option("--merge", arguments.merge);
    app.add_option("--copy-log", arguments.copy)->expected(2);
    app.add_option("--done", arguments.done);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        fail_line(failure.what());
        std::cerr << "Try 'household_experiment --help'." << std::endl;
        status = EXIT_USAGE;
        return false;
    }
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
    if (arguments.file.empty()) problem = "no experiment file";
    else if (copying && (!arguments.out.empty() || arguments.resume || arguments.check || !arguments.merge.empty() ||
                         !phase.empty() || arguments.threads != 0))
        problem = "--copy-log takes the experiment file and --done, nothing else";
    else if (!arguments.done.empty() && !copying) problem = "--done is for --copy-log";
    else if (copying) problem = "";
    else if (arguments.out.empty()) problem = "--out: the output folder is missing";
    else if (arguments.task_given != !phase.empty()) problem = "--phase takes --task I, and only it";
    else if (!arguments.merge.empty() && (!phase.empty() || (arguments.resume && !arguments.check)))
        problem = "--merge takes no --phase and no --resume";
    if (!problem.empty()) {
        fail_line(problem);
        std::cerr << "Try 'household_experiment --help'." << std::endl;
        status = EXIT_USAGE;
        return false;
    }
    return true;
}

// Empty when the task is one of the experiment's.
std::string task_problem(const Arguments& arguments, const ExperimentSettings& s) {
    const long tasks = arguments.phase.kind == ExperimentPhase::Kind::baseline
                           ? s.seed_offsets
                           : static_cast<long>(s.seed_offsets) * static_cast<long>(s.reforms.size());
    if (arguments.phase.kind == ExperimentPhase::Kind::all || arguments.phase.task < tasks) return "";
    return "--task: the experiment's " + std::string(arguments.phase.kind == ExperimentPhase::Kind::baseline ? "baseline"
                                                                                                           : "reform") +
           " tasks are 0 to " + std::to_string(tasks - 1) + ", not " + std::to_string(arguments.phase.task);
}

} // namespace

int run_experiment_program(const std::vector<std::string>& args) { return run_experiment_program(args, model_stages()); }

int run_experiment_program(const std::vector<std::string>& args, const ModelStages& stages) {
    Arguments arguments;
    int status = 0;
    if (!parse_arguments(args, arguments, status)) return status;
    ExperimentSettings settings;
    std::string problem = read_experiment_file(arguments.file, settings);
    if (problem.empty()) problem = task_problem(arguments, settings);
    if (!problem.empty()) {
        fail_line(problem);
        return EXIT_USAGE;
    }
    if (!arguments.copy.empty()) return copy_one_log(arguments, settings);
    if (arguments.check) return check_only(arguments, settings);
    const FolderWalk out = judged_output_folder(arguments.out, EXPERIMENT_OUTPUT_NAMES, true, problem);
    if (!problem.empty()) {
        fail_line(problem);
        return EXIT_USAGE;
    }
    if (!arguments.merge.empty()) return merge_logs(arguments, settings);
    const int threads = solver_team_size(arguments.threads > 0 ? arguments.threads : settings.threads);
    // The economies share one run state: a run's second generation stays beside the next one's first.
    status = run_on_model_thread(threads, settings.baseline.parameters.simulation.population, true,
                                 [&] { return experiment(arguments, settings, out, threads, stages); }, problem,
                                 experiment_person_bytes(settings.seed_offsets, static_cast<int>(settings.reforms.size())));
    if (!problem.empty()) fail_line(problem);
    return status;
}
