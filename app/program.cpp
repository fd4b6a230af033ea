#include "app/program.h"

#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/output_error.h"
#include "app/output_file.h"
#include "app/results_files.h"
#include "app/subsidy_runs.h"
#include "model/storage.h"

namespace {

constexpr int EXIT_USAGE = 64;

void fail_line(const std::string& line) { std::cerr << "household_model: " << line << std::endl; }

int print_text(const char* text) {
    std::cout << text << std::flush;
    if (std::cout) return 0;
    fail_line("cannot write to standard output");
    return 1;
}

// Opens the outputs, runs the model once per subsidy and renames the outputs into place; the
// outputs of a program that does not finish stay in their partial files.
int run_and_commit(const ProgramOptions& options, const ModelStages& stages) {
    OutputFile report;
    open_output_file(report, options.report_path, "report file");
    std::unique_ptr<ResultsFiles> results;
    if (!options.results_dir.empty()) {
        results = std::make_unique<ResultsFiles>();
        open_results_files(*results, options.results_dir);
    }
    const int status = run_subsidies(options.subsidies, options.run, report, results.get(), stages);
    if (results) commit_results_files(*results);
    commit_output_file(report);
    return status;
}

} // namespace

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::_Exit(1); // nowhere to say so
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

int run_program(const std::vector<std::string>& args, const ModelStages& stages) {
    const CommandLine command = parse_command_line(args);
    std::string problem = command.problem;
    if (command.action == CommandLine::Action::run && !command.options.results_dir.empty())
        problem = results_dir_problem(command.options.results_dir);
    if (command.action == CommandLine::Action::bad || !problem.empty()) {
        fail_line(problem);
        std::cerr << "Try 'household_model --help'." << std::endl;
        return EXIT_USAGE;
    }
    if (command.action == CommandLine::Action::help) return print_text(usage_text());
    if (command.action == CommandLine::Action::version) return print_text((std::string(version_text()) + "\n").c_str());

    if (command.options.threads > 0) omp_set_num_threads(command.options.threads);
    try {
        return run_and_commit(command.options, stages);
    } catch (const OutputError& failure) {
        fail_line(failure.what());
    } catch (const ArraysDoNotFit& failure) {
        // Written without building strings: memory may still be short.
        std::cerr << "household_model: the model's arrays do not fit in memory: " << failure.bytes
                  << " bytes requested (" << model_storage_bytes() << " bytes for all value and policy arrays)"
                  << std::endl;
    } catch (const std::bad_alloc&) {
        std::cerr << "household_model: out of memory (the value and policy arrays need " << model_storage_bytes()
                  << " bytes)" << std::endl;
    }
    return 1;
}
