// How the equilibrium loop chooses the prices in force for its next iteration
// from what its earlier iterations found, and when it stops. Plain data and
// free functions, no output: the loop solves and simulates the model at the
// prices returned and records their raw update. docs/model.md gives the maths
// of each method and its rules.
#pragma once

#include <cstddef>
#include <vector>

#include "model/model.h"
#include "model/prices.h"
#include "model/run/run_record.h"
#include "model/run/run_settings.h"

// The adaptive step: it starts at 1/2 and is halved, never below 1/32, when
// the next prices would repeat earlier ones (a cycle) or when the largest
// scaled price difference has stayed above its smallest value since the step
// last changed in two iterations in a row (it grew, or it circles). Powers of
// two, so that every step is exact.
constexpr double AUTO_START_STEP = 0.5;
constexpr double AUTO_SHRINK_FACTOR = 0.5;
constexpr double AUTO_FLOOR_STEP = 0.03125;
constexpr int AUTO_STALL_ITERATIONS = 2;

// The accelerated update combines the newest accepted iteration with at most
// this many differences of the ones before it.
constexpr int ANDERSON_DEPTH = 2;

// What a method carries from one iteration to the next.
struct PriceIterationState {
    double step = 1.0;
    // The step in force was first taken from this iteration of the path (0-based);
    // only the iterations from here on count for a repeat.
    std::size_t step_since = 0;
    // The smallest largest scaled difference of the accepted iterations since the
    // step last changed, and the accepted iterations in a row that stayed above it.
    double low = 0.0;
    int stall_run = 0;
    double accepted_difference = 0.0; // of the newest accepted iteration
    // Accelerated update: the accepted iterations since the last restart, oldest
    // first (at most ANDERSON_DEPTH + 1), and whether the newest iteration's prices
    // came from it and still await the test of their residual.
    std::vector<std::size_t> window;
    bool awaiting_test = false;
};

PriceIterationState start_price_iteration(const RunSettings& settings);

struct NextPrices {
    bool stop = false;
    LoopEnd ended = LoopEnd::settled; // when stop
    int cycle_length = 0;             // with LoopEnd::cycle: the next prices would repeat those of
                                      // iteration path.size() + 1 - cycle_length
    Prices prices{};                  // when not stop: in force for the next iteration
    double step = 1.0;                // the step in force when they were formed
    PricesFrom from = PricesFrom::start;
};

// path: every iteration of the run so far, oldest first (empty before the first).
// The first call returns the start; later calls apply, in this order: the
// convergence tests (with the run's tolerances), the not-a-number rule, the
// iteration cap, the method.
NextPrices next_prices(const std::vector<IterationRecord>& path, const RunSettings& settings,
                       const PriceTolerances& tolerances, PriceIterationState& state);
