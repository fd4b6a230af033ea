/*
 * Computes the weighted quadratic form of the residuals, with objective_value adding up what
 * objective_parts gives for each target.
 */
#include "estimation/objective.h"

#include <cmath>

Weights diagonal_weights(const std::vector<Target>& targets) {
    Weights w;
    w.size = static_cast<int>(targets.size());
    w.matrix.assign(targets.size() * targets.size(), 0.0);
    // Row i, column i: weights 4 and 9 give the matrix 4, 0, 0, 9.
    for (int i = 0; i < w.size; ++i) w.matrix[static_cast<std::size_t>(i) * w.size + i] = targets[i].weight;
    return w;
}

std::vector<double> residuals(const std::vector<Target>& targets, const std::array<double, MOMENT_COUNT>& moments) {
    std::vector<double> r;
    r.reserve(targets.size());
    for (const Target& t : targets) r.push_back(moments[t.moment] - t.value);
    return r;
}

std::vector<double> objective_parts(const std::vector<double>& r, const Weights& w) {
    std::vector<double> parts(r.size(), 0.0);
    // Zero weights are skipped, not multiplied. Residuals 1 and 2 with diagonal weights 4 and 9
    // give the parts 4 and 36, an objective of 40.
    for (int i = 0; i < w.size; ++i) {
        double row = 0.0; // (W r)_i
        for (int j = 0; j < w.size; ++j)
            if (w.at(i, j) != 0.0) row += w.at(i, j) * r[j];
        parts[i] = r[i] * row;
    }
    return parts;
}

double objective_value(const std::vector<double>& r, const Weights& w) {
    double total = 0.0;
    for (double part : objective_parts(r, w)) total += part;
    return total;
}

// Moments that are not targeted may be NaN or infinite without costing the evaluation its fit.
bool targets_finite(const std::vector<Target>& targets, const std::array<double, MOMENT_COUNT>& moments) {
    for (const Target& t : targets)
        if (!std::isfinite(moments[t.moment])) return false;
    return true;
}
