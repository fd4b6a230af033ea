// The 28 moments of a run from its two generations, and the two report lines that hold them.
#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "model/moment_record.h"
#include "model/person_record.h"

// initial_values[i] is the schooling value of first-generation person i at its initial state.
Moments compute_moments(const Population& gen1, const Population& gen2, const std::vector<double>& initial_values,
                        double welfare_shift);

// Appends the header line and the moment line to the report.
void write_moment_lines(std::ostream& out, const Moments& moments);

// The 28 values in the order of the moment line, the slope widened to double.
std::array<double, MOMENT_COUNT> moment_values(const Moments& moments);
