// Entry point: see app/program.h for what the program does and its exit statuses.
#include <string>
#include <vector>

#include "app/program.h"

int main(int argc, char** argv) {
    return run_program_on_its_thread(std::vector<std::string>(argv + 1, argv + argc));
}
