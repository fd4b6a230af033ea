// The 28 moments of a run and the two report lines that hold them.
#pragma once

#include <ostream>
#include <vector>

#include "simulation/person_record.h"

// Appends the header line and the moment line to the report. initial_values[i]
// is the schooling value of first-generation person i at its initial state.
void write_moment_report(std::ostream& out, const Population& gen1, const Population& gen2,
                         const std::vector<double>& initial_values);
