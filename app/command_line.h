// The program's command line, read with CLI11: `--name value` (or `--name=value`)
// options, --help and --version. The parser only reads its arguments; the paths are
// judged apart from it (output_paths.h), the parameter file and the --set values
// after it (parameter_file.h).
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

// args without the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);

const char* usage_text();
const char* version_text(); // "household_model <version>"
