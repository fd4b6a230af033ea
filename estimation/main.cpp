// household_estimate: fits free parameters of the model to target moments.
#include <string>
#include <vector>

#include "estimation/estimate_program.h"
#include "program_base/process_setup.h"

int main(int argc, char** argv) {
    prepare_process();
    return run_estimate_program(std::vector<std::string>(argv + 1, argv + argc));
}
