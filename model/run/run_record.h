// What one model run leaves behind besides its report lines: every
// equilibrium iteration, how the loop ended, the final prices and the moments.
#pragma once

#include <vector>

#include "model/aggregates.h"
#include "model/moment_record.h"
#include "model/prices.h"

struct IterationRecord {
    int iteration;         // 1, 2, ... within the run
    Prices prices;         // in force: the policies were solved and simulated with them
    Prices updated;        // the raw update computed from the aggregates
    Aggregates aggregates; // K, L, G, S of the simulation
    bool settled;          // all three differences within their tolerances (never with a NaN)
};

// Why the equilibrium loop of a run ended.
enum class LoopEnd { settled, not_a_number, iteration_cap };
// The spelling in moments.csv; a new reason without one does not build warning-free.
inline const char* loop_end_name(LoopEnd end) {
    switch (end) {
    case LoopEnd::settled: return "settled";
    case LoopEnd::not_a_number: return "not-a-number";
    case LoopEnd::iteration_cap: return "iteration-cap";
    }
    return "";
}

struct RunSummary {
    int ge_iterations = 0;
    int nan_iteration = 0;        // iteration whose update gave a price that is not a number; 0 if none
    long no_choice_fallbacks = 0; // -1 capital or transfer entries a simulated person met (index 0 used)
    LoopEnd ended = LoopEnd::settled;
    Prices prices{};       // in force in the last iteration, used by every stage after the loop
    Prices updated{};      // the last raw update
    std::vector<IterationRecord> path;
    Moments moments{};
};
