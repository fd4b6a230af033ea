// The program's command line, read with CLI11: `--name value` (or `--name=value`)
// options, --help and --version. The parser only reads its arguments; the results
// directory check looks at the file system but changes nothing; the parameter file
// and the --set values are read and checked after the parse (app/parameter_file.h).
#pragma once

#include <string>
#include <vector>

#include "app/run_options.h"

struct CommandLine {
    enum class Action { run, write_parameters, help, version, bad };
    Action action = Action::run;
    ProgramOptions options;
    std::string problem; // for bad: one line naming the option and what was wrong
};

// The most threads the program runs; --threads above it is refused, and an
// OMP_NUM_THREADS above it is capped to it.
constexpr int MAX_THREADS = 1024;

// args without the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);

// Empty when results files can be written in dir (creating it and its missing
// parents if need be); otherwise what is wrong with it.
std::string results_dir_problem(const std::string& dir);

const char* usage_text();
const char* version_text(); // "household_model <version>"
