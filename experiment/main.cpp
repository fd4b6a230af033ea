// household_experiment: a reform against a baseline, with welfare in consumption equivalents.
#include <string>
#include <vector>

#include "experiment/experiment_program.h"
#include "program_base/process_setup.h"

int main(int argc, char** argv) {
    prepare_process();
    return run_experiment_program(std::vector<std::string>(argv + 1, argv + argc));
}
