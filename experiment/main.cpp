// household_experiment: a reform against a baseline, with welfare in consumption equivalents.
#include <string>
#include <vector>

#include "experiment/experiment_program.h"
#include "program_base/process_setup.h"
#include "program_base/thread_stacks.h"

int main(int argc, char** argv) {
    prepare_process();
    // The command line and the input files are read on the program thread, whose stack
    // does not depend on `ulimit -s`.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return run_on_program_thread([&] { return run_experiment_program(args); });
}
