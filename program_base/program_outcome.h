// What the programs that read an input file share around their run: the output
// folder judged before anything runs, the run's failures turned into one line and a
// status, and the columns of the summary table they print at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "program_base/path_walk.h"

// The output folder: looked up and nothing made (make false: --check), or made; every
// output of names judged (program_base/output_set.h) where the folder exists. problem:
// empty, or the one line.
FolderWalk judged_output_folder(const std::string& out, const std::vector<std::string>& names, bool make,
                                std::string& problem);

// Runs work and returns its status; what it throws is said in one line through fail
// and becomes the status: a refused log (LogRefused) 64; a log or an output that cannot
// be written, any other runtime error of the run, arrays, people or memory that do not
// fit 1 (the lines of program_base/address_space.h, for runs of `people` that share
// their state or not).
int status_of_run(const std::function<int()>& work, const std::function<void(const std::string&)>& fail,
                  int people = 0, bool runs_share_state = true);

// text in a column of width characters (at least one space after it).
std::string table_column(const std::string& text, std::size_t width);
// The table without the columns' padding at the end of its lines.
std::string without_trailing_spaces(const std::string& table);
