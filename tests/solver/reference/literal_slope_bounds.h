// The continuation's slopes as the window tests need them, straightforwardly:
// every rise per step from j to a later entry that may win (and every fall to j
// from an earlier one), each rounded as fl((x[i] - x[j]) * fl(1/(i - j))).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/constants.h"

// An entry that may win: finite (NaN and the infinities never enter a bound).
inline bool may_win(double x) { return std::isfinite(x); }

// The steepest rounded rise from j to any later entry that may win, -infinity where none does.
inline double literal_steepest_rise(const std::vector<double>& x, int j) {
    double best = -INFINITY;
    for (int i = j + 1; i < static_cast<int>(x.size()); ++i)
        if (may_win(x[i])) best = std::max(best, (x[i] - x[j]) * (1.0 / (i - j)));
    return best;
}

// The gentlest rounded fall per step to j from an earlier entry i >= first that
// may win, +infinity where none does: (x[j] - x[i]) / (j - i), rounded as the
// rise from j to i in the reversed continuation.
inline double literal_gentlest_fall(const std::vector<double>& x, int j, int first) {
    double best = INFINITY;
    for (int i = first; i < j; ++i)
        if (may_win(x[i])) best = std::min(best, -((x[i] - x[j]) * (1.0 / (j - i))));
    return best;
}

// The largest magnitude of the entries that may win (0 where none does).
inline double largest_entry(const std::vector<double>& x) {
    double largest = 0.0;
    for (double e : x)
        if (may_win(e)) largest = std::max(largest, std::fabs(e));
    return largest;
}

// The largest rounding error of one rounded rise between such entries: 2^-50 (E + 4).
inline double rise_rounding_error(double largest) { return 0x1p-50 * (largest + 4.0); }
