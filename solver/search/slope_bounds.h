// Bounds of a continuation's slopes per grid step, for the screen's window
// tests ([exact:window], [exact:slope-bounds] in docs/exact_searches.md): in one pass
// from the last index, each index's rises to the next SLOPE_WINDOW indices
// and, through the last of them, the bound already found there.
#pragma once

#include "model/constants.h"

constexpr int SLOPE_WINDOW = 8;
constexpr int SLOPE_ROOM = CAP + SLOPE_WINDOW; // a window read from the last index stays inside

// Values that may win and -infinity where they cannot, padded with -infinity.
struct SlopeValues {
    alignas(64) double x[SLOPE_ROOM];
};

// For every finite x[j]: rise[j] is at least the real rise per step
// (x[i] - x[j])/(i - j) to any later finite x[i] less the largest rounding
// error of one rounded rise fl((x[i] - x[j]) * fl(1/(i - j))) [exact:slope-bounds],
// and -infinity where no finite x[i] follows; rise[j] is -infinity where x[j]
// is not finite.
void steepest_rises(const SlopeValues& values, double rise[CAP]);
