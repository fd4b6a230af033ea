// The objective (m(theta) - m^)' W (m(theta) - m^) over the targeted moments,
// summed in one fixed order: row by row, each row's terms by column.
#pragma once

#include <array>
#include <vector>

#include "estimation/estimation_file.h"
#include "model/moment_record.h"

// W, targets by targets, row-major.
struct Weights {
    int size = 0;
    std::vector<double> matrix;
    double at(int i, int j) const { return matrix[static_cast<std::size_t>(i) * size + j]; }
};
// The diagonal of each target's weight (identity and diagonal weighting).
Weights diagonal_weights(const std::vector<Target>& targets);

// m(theta) - m^ of each target.
std::vector<double> residuals(const std::vector<Target>& targets, const std::array<double, MOMENT_COUNT>& moments);
double objective_value(const std::vector<double>& residual, const Weights& w);
// Each target's part of the objective, r_i * (W r)_i; the parts sum to the objective.
std::vector<double> objective_parts(const std::vector<double>& residual, const Weights& w);
// Whether every targeted moment is finite.
bool targets_finite(const std::vector<Target>& targets, const std::array<double, MOMENT_COUNT>& moments);
