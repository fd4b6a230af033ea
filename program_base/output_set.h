// A program's set of output files in one folder, judged together before any
// model runs and put in place together at the end (program_base/output_file.h):
// each is written to NAME.partial, and all are renamed in one step.
#pragma once

#include <string>
#include <vector>

// Empty when every output of names may be written in folder (shown: its path);
// otherwise the one line saying why not.
std::string output_set_problem(int folder, const std::string& shown, const std::vector<std::string>& names);

// Writes texts[i] to names[i] and commits all of them; kind names them in
// messages ("estimation file"). Throws an OutputError.
void write_output_set(int folder, const std::string& shown, const std::vector<std::string>& names,
                      const std::vector<std::string>& texts, const std::string& kind);
