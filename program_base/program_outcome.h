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

struct LogKind;
// --check: the output folder and its outputs (names), and the log log_name in it, judged
// as the run would judge them: with resume the log must be there; with the logs to
// merge (and no resume) it may be there or not, and each of them must be of the same
// identity. Empty when all hold; otherwise the line, and failed says whether it is a
// failure (status 1) rather than a refusal (64).
std::string checked_folder_and_log(const std::string& out, const std::vector<std::string>& names,
                                   const std::string& log_name, bool resume, const std::vector<std::string>& merged,
                                   const std::string& identity, const LogKind& kind, bool& failed);

// Runs work and returns its status; what it throws is said in one line through fail
// and becomes the status: a refused log (LogRefused) 64; a log or an output that cannot
// be written, any other runtime error of the run, arrays, people or memory that do not
// fit 1 (the lines of program_base/address_space.h, for runs of `people` that share
// their state or not).
int status_of_run(const std::function<int()>& work, const std::function<void(const std::string&)>& fail,
                  int people = 0, bool runs_share_state = true);

// A number of the summary table: six significant digits (printf's %.6g).
std::string summary_number(double value);
// text in a column of width characters (at least one space after it).
std::string table_column(const std::string& text, std::size_t width);
// The table without the columns' padding at the end of its lines.
std::string without_trailing_spaces(const std::string& table);
