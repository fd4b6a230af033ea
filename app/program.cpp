#include "app/program.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/output_paths.h"
#include "app/results_files.h"
#include "app/subsidy_runs.h"
#include "model/storage.h"
#include "program_base/address_space.h"
#include "program_base/output_error.h"
#include "program_base/output_file.h"
#include "program_base/parameter_file.h"
#include "program_base/path_walk.h"
#include "program_base/process_setup.h"
#include "program_base/shown_text.h"
#include "program_base/thread_stacks.h"

namespace {

constexpr int EXIT_USAGE = 64;

// One line, whatever the text it quotes holds.
void fail_line(const std::string& line) { std::cerr << "household_model: " << escaped_text(line) << std::endl; }

int print_text(const char* text) {
    std::cout << text << std::flush;
    if (std::cout) return 0;
    fail_line("cannot write to standard output");
    return 1;
}

// A results directory that cannot be made (a folder that takes no new directory,
// such as /proc) is a bad command line found as late as it can be: nothing is made.
struct ResultsFolderNotMade {
    std::string line;
};

void usage_failure(const std::string& line) {
    fail_line(line);
    std::cerr << "Try 'household_model --help'." << std::endl;
}

// The panel and the arrays where the options put them, and with the panel the
// profiles beside the results files.
PeoplePaths people_paths_of(const ProgramOptions& options) {
    PeoplePaths paths{options.panel_path, "", options.arrays_path};
    if (!options.panel_path.empty() && !options.results_dir.empty())
        paths.profiles = join_path(options.results_dir, PROFILES_FILE);
    return paths;
}

// Makes the results directory, opens the outputs, runs the model once per subsidy and puts
// the outputs in place; the outputs of a program that does not finish stay in their partial files.
int run_and_commit(const ProgramOptions& options, const ModelStages& stages, const ProgressOutput& progress_output) {
    std::unique_ptr<PeopleOutputs> people;
    const PeoplePaths people_paths = people_paths_of(options);
    if (!people_paths.panel.empty() || !people_paths.arrays.empty()) {
        people = std::make_unique<PeopleOutputs>();
        prepare_people_outputs(*people, people_paths); // before anything is made
    }
    if (!options.results_dir.empty()) { // first: the report may be written in it
        const FolderWalk made = make_folder(options.results_dir);
        if (!made.problem.empty())
            throw ResultsFolderNotMade{"--results: cannot make " + options.results_dir + ": " + made.problem};
    }
    OutputFile report;
    open_output_file(report, options.report_path, "report file");
    std::unique_ptr<ResultsFiles> results;
    if (!options.results_dir.empty()) {
        results = std::make_unique<ResultsFiles>();
        open_results_files(*results, options.results_dir, parameters_text(options.parameters));
    }
    if (people) open_people_outputs(*people, people_paths);
    const ProgressStyle style = progress_style(options.progress, progress_output.stderr_is_terminal);
    std::unique_ptr<ProgressDisplay> progress;
    if (style != ProgressStyle::none) progress = std::make_unique<ProgressDisplay>(progress_output.display(style));
    const int status = run_subsidies(options.subsidies, options.parameters, options.run, report, results.get(), stages,
                                     progress.get(), people.get());
    std::vector<OutputFile*> outputs;
    if (results) outputs = results_outputs(*results);
    if (people) {
        finish_people_outputs(*people);
        for (OutputFile* file : people_output_files(*people)) outputs.push_back(file);
    }
    outputs.push_back(&report);
    commit_output_files(outputs);
    return status;
}

// The model's work, on the model thread, with the team that was checked: every failure it can
// name is one line and status 1.
int run_model(const ProgramOptions& options, int threads, const ModelStages& stages,
              const ProgressOutput& progress_output) {
    omp_set_num_threads(threads);
    try {
        return run_and_commit(options, stages, progress_output);
    } catch (const ResultsFolderNotMade& failure) {
        usage_failure(failure.line);
        return EXIT_USAGE;
    } catch (const OutputError& failure) {
        fail_line(failure.what());
    } catch (const ArraysDoNotFit& failure) {
        fail_line(arrays_line(failure.bytes));
    } catch (const PopulationDoesNotFit& failure) {
        fail_line(population_line(failure.people, false));
    } catch (const std::bad_alloc&) {
        fail_line(out_of_memory_line(options.parameters.simulation.population, false));
    }
    return 1;
}

// The team the solver stages will run: --threads, else the runtime's default (say
// OMP_NUM_THREADS), at most MAX_THREADS, with a line when the default asks for more;
// within the runtime's limit.
int team_size(const ProgramOptions& options) {
    int wanted = options.threads > 0 ? options.threads : omp_get_max_threads();
    if (wanted > MAX_THREADS) {
        fail_line("OMP_NUM_THREADS asks for " + std::to_string(wanted) + " threads, more than the " +
                  std::to_string(MAX_THREADS) + " the program runs; it runs " + std::to_string(MAX_THREADS));
        wanted = MAX_THREADS;
    }
    return std::max(1, std::min(wanted, omp_get_thread_limit()));
}

// The defaults, then the parameter file, then each --set in order; empty when all hold.
std::string resolve_parameters(ProgramOptions& options) {
    Parameters parameters;
    if (!options.parameters_file.empty()) {
        const std::string problem = apply_parameter_file(options.parameters_file, parameters);
        if (!problem.empty()) return problem;
    }
    for (const std::string& setting : options.settings) {
        const std::string problem = apply_parameter_setting(setting, parameters);
        if (!problem.empty()) return problem;
    }
    options.parameters = parameters;
    return "";
}

// --write-parameters FILE: the parameter set in force, written beside FILE and put in place.
int write_parameters(const ProgramOptions& options) {
    try {
        OutputFile file;
        open_output_file(file, options.write_parameters_path, "parameter file");
        file.stream << parameters_text(options.parameters);
        file.stream.flush();
        check_output_file(file);
        commit_output_files({&file});
        return 0;
    } catch (const OutputError& failure) {
        fail_line(failure.what());
    }
    return 1;
}

} // namespace

int run_program(const std::vector<std::string>& args, const ModelStages& stages,
                const ProgressOutput& progress_output) {
    CommandLine command = parse_command_line(args);
    std::string problem = command.problem;
    if (command.action == CommandLine::Action::run) problem = output_paths_problem(command.options);
    if (command.action == CommandLine::Action::write_parameters)
        problem = written_file_problem("--write-parameters", command.options.write_parameters_path);
    if (command.action == CommandLine::Action::bad || !problem.empty()) {
        usage_failure(problem);
        return EXIT_USAGE;
    }
    if (command.action == CommandLine::Action::version) return print_text((std::string(version_text()) + "\n").c_str());
    // The parameters are judged before --help too, so that a command line checked
    // with --help last is judged as it will run.
    const bool reads_parameters = !command.options.parameters_file.empty() || !command.options.settings.empty() ||
                                  command.action == CommandLine::Action::write_parameters;
    if (reads_parameters) {
        problem = resolve_parameters(command.options);
        if (!problem.empty()) {
            fail_line(problem);
            return EXIT_USAGE;
        }
        if (command.action == CommandLine::Action::write_parameters) return write_parameters(command.options);
    }
    if (command.action == CommandLine::Action::help) return print_text(usage_text());

    // Before any thread starts: stacks the stages can run on, and room for them and the arrays.
    const int threads = team_size(command.options);
    const ThreadStacks stacks = thread_stacks(threads);
    problem = worker_stack_problem(stacks);
    const int people = command.options.parameters.simulation.population;
    if (problem.empty())
        problem = address_space_problem(address_space_need(threads, stacks, people, false), address_space_limit());
    if (problem.empty()) problem = process_limit_problem(threads, process_limit(), ::geteuid() != 0);
    if (!problem.empty()) {
        fail_line(problem);
        return 1;
    }
    set_worker_stack(stacks);
    try {
        return run_on_thread(stacks.model, [&] { return run_model(command.options, threads, stages, progress_output); });
    } catch (const ThreadNotStarted& failure) {
        fail_line(std::string("cannot start the model's thread: ") + std::strerror(failure.error));
    }
    return 1;
}

int run_program_on_its_thread(const std::vector<std::string>& args) {
    prepare_process();
    return run_on_program_thread([&] { return run_program(args); });
}
