// The experiment's files in its output folder, put in place together
// (program_base/output_set.h); 17 significant digits, "nan" for what is no
// number, an empty field for a statistic that does not exist (the standard
// deviation over one seed offset):
//   comparison.csv  per reform, equilibrium (general, partial) and quantity (the
//                   prices, the budget, the moments): the baseline, the reform, the
//                   difference and the percent difference, each over the offsets
//   welfare.csv     per reform, equilibrium, generation and group: its size and the
//                   consumption equivalents in percent, allocations held and
//                   re-optimised, over the offsets
#pragma once

#include <string>
#include <vector>

#include "experiment/experiment_run.h"

extern const std::vector<std::string> EXPERIMENT_OUTPUT_NAMES;

std::string comparison_csv(const ExperimentResult& result, int seed_offsets);
std::string welfare_csv(const ExperimentResult& result, int seed_offsets);
