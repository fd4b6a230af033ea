// What one model run leaves behind besides its report lines: every
// equilibrium iteration, how the loop ended, the final prices and the moments.
#pragma once

#include <vector>

#include "model/loop_end.h"
#include "model/price_iteration.h"
#include "report/moments.h"
#include "simulation/aggregates.h"

struct IterationRecord {
    int iteration;         // 1, 2, ... within the run
    Prices prices;         // in force: the policies were solved and simulated with them
    Prices updated;        // the raw update computed from the aggregates
    Aggregates aggregates; // K, L, G, S of the simulation
    bool settled;          // all three differences within their tolerances (never with a NaN)
    double step;           // the damping step in force when the prices were formed
    PricesFrom prices_from;
};

struct RunSummary {
    int ge_iterations = 0;
    int nan_iteration = 0;        // iteration whose update gave a price that is not a number; 0 if none
    long no_choice_fallbacks = 0; // -1 capital or transfer entries a simulated person met (index 0 used)
    LoopEnd ended = LoopEnd::settled;
    int cycle_length = 0;  // with LoopEnd::cycle: the next prices would repeat those of
                           // iteration ge_iterations + 1 - cycle_length
    double cycle_step = 0; // with LoopEnd::cycle: the step with which they would repeat
    Prices prices{};       // of the last iteration, used by every stage after the loop
    Prices updated{}; // the last raw update
    std::vector<IterationRecord> path;
    Moments moments{};
};
