// A run whose loop did not settle is no equilibrium: its moments are still
// computed and reported, and these lines say why they are not an equilibrium's.
#pragma once

#include <string>
#include <vector>

#include "model/run/run_record.h"
#include "model/run/run_settings.h"

bool is_equilibrium(const RunSummary& summary);

// One line per reason, none for an equilibrium: a cycle (with the iterations,
// its length and the step), prices that stopped being numbers (with the
// iteration), the iteration cap (with the last differences).
std::vector<std::string> not_an_equilibrium_lines(double subsidy, const RunSummary& summary,
                                                  const RunSettings& settings);
