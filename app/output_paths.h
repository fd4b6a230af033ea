// The report, results, panel and arrays paths judged together, when the arguments
// are read and before anything is made or computed: each must be usable on its own
// (see path_walk.h and replace_check.h), the directory of the report, the panel and
// the arrays must exist or be made by --results, every partial file's name must fit its file system,
// and no two outputs may share a name or a file lie where a directory must be
// (--report R --results R, --report R/moments.csv --results R). Changes nothing.
#pragma once

#include <string>

#include "app/run_options.h"

// Empty when the outputs can be written; otherwise one line naming the option.
std::string output_paths_problem(const ProgramOptions& options);
// The same judgement for a lone file the program writes instead of running
// (--write-parameters FILE): its directory must exist. Empty when it can be written.
std::string written_file_problem(const std::string& option, const std::string& path);
