// The 28 moments of a run as one record, and the two report lines that hold them.
#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "model/person_record.h"

constexpr int MOMENT_COUNT = 28;

// In the order of the report's moment line.
struct Moments {
    std::array<double, 3> education_shares;    // values 1-3
    std::array<double, 3> career_shares;       // 4-6
    std::array<double, 3> income_by_education; // 7-9
    std::array<double, 3> income_by_career;    // 10-12
    std::array<double, 9> career_transitions;  // 13-21, from-career major
    std::array<double, 2> first_business_ages; // 22-23
    std::array<double, 2> business_durations;  // 24-25
    float intergenerational_slope;             // 26, a single-precision result
    double welfare;                            // 27
    double income_gini;                        // 28
};

// initial_values[i] is the schooling value of first-generation person i at its initial state.
Moments compute_moments(const Population& gen1, const Population& gen2, const std::vector<double>& initial_values);

// Appends the header line and the moment line to the report.
void write_moment_lines(std::ostream& out, const Moments& moments);

// The 28 values in the order of the moment line, the slope widened to double.
std::array<double, MOMENT_COUNT> moment_values(const Moments& moments);
