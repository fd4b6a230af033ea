// What one model run leaves behind besides its report lines: every
// equilibrium iteration, how the loop ended, the final prices and the moments.
#pragma once

#include <vector>

#include "model/aggregates.h"
#include "model/moment_record.h"
#include "model/prices.h"

// How an iteration's prices in force were formed.
enum class PricesFrom {
    start,       // the first iteration: the start as it is
    damped,      // used + step*(updated - used) from the iteration before
    accelerated, // the accelerated update
    fallback,    // the damped step from the last accepted iteration, in place of accelerated
                 // prices that were not admissible, would repeat earlier ones, or whose
                 // update raised the largest scaled difference
};
// The spelling in ge_path.csv; a new way without one does not build warning-free.
inline const char* prices_from_name(PricesFrom from) {
    switch (from) {
    case PricesFrom::start: return "start";
    case PricesFrom::damped: return "damped";
    case PricesFrom::accelerated: return "accelerated";
    case PricesFrom::fallback: return "fallback";
    }
    return "";
}

struct IterationRecord {
    int iteration;         // 1, 2, ... within the run
    Prices prices;         // in force: the policies were solved and simulated with them
    Prices updated;        // the raw update computed from the aggregates
    Aggregates aggregates; // K, L, G, S of the simulation
    bool settled;          // all three differences within their tolerances (never with a NaN)
    double step;           // the damping step in force when the prices were formed
    PricesFrom prices_from;
};

// Why the equilibrium loop of a run ended.
enum class LoopEnd {
    settled,       // the raw update met all three tolerances
    not_a_number,  // a price difference stopped being a number
    iteration_cap, // --max-iterations reached
    cycle,         // the next prices in force would repeat earlier ones exactly
};
// The spelling in moments.csv; a new reason without one does not build warning-free.
inline const char* loop_end_name(LoopEnd end) {
    switch (end) {
    case LoopEnd::settled: return "settled";
    case LoopEnd::not_a_number: return "not-a-number";
    case LoopEnd::iteration_cap: return "iteration-cap";
    case LoopEnd::cycle: return "cycle";
    }
    return "";
}

struct RunSummary {
    int ge_iterations = 0;
    int nan_iteration = 0;        // iteration whose update gave a price that is not a number; 0 if none
    long no_choice_fallbacks = 0; // -1 capital or transfer entries a simulated person met (index 0 used)
    LoopEnd ended = LoopEnd::settled;
    int cycle_length = 0;  // with LoopEnd::cycle: the next prices would repeat those of
                           // iteration ge_iterations + 1 - cycle_length
    double cycle_step = 0; // with LoopEnd::cycle: the step with which they would repeat
    Prices prices{};       // in force in the last iteration, used by every stage after the loop
    Prices updated{};      // the last raw update
    std::vector<IterationRecord> path;
    Moments moments{};
};
