// How the equilibrium loop chooses the prices in force for its next iteration
// from what its earlier iterations found, and when it stops. Plain data and
// free functions, no output: the loop solves and simulates the model at the
// prices returned and hands back their raw update. docs/equilibrium.md gives
// the maths of each method and its rules.
#pragma once

#include <cstddef>
#include <vector>

#include "model/loop_end.h"
#include "model/price_point.h"

enum class EquilibriumMethod {
    damped,   // used + step*(updated - used)
    anderson, // Anderson acceleration of the damped step, with a safeguard
};
enum class DampingRule {
    fixed,    // --damping L: the step is L throughout
    adaptive, // --damping auto: the step starts at AUTO_START_STEP and shrinks
};
// The command-line spellings: "damped", "anderson"; "fixed", "auto".
const char* equilibrium_method_name(EquilibriumMethod method);
const char* damping_rule_name(DampingRule rule);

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

struct PriceMethod {
    EquilibriumMethod method = EquilibriumMethod::damped;
    DampingRule rule = DampingRule::fixed;
    double damping = 1.0; // the fixed step, or where the adaptive step starts; 1: the update itself
    int max_iterations = 1000;
};

// How an iteration's prices in force were formed.
enum class PricesFrom {
    start,       // the first iteration: the start as it is
    damped,      // used + step*(updated - used) from the iteration before
    accelerated, // the accelerated update
    fallback,    // the damped step from the last accepted iteration, in place of accelerated
                 // prices that were not admissible, would repeat earlier ones, or whose
                 // update raised the largest scaled difference
};
// The results files' spelling: "start", "damped", "accelerated", "fallback".
const char* prices_from_name(PricesFrom from);

// What a method carries from one iteration to the next.
struct PriceIterationState {
    Prices start;
    double step = 1.0;
    // The step in force was first taken from this point of the history; only
    // the points from here on count for a repeat.
    std::size_t step_since = 0;
    // The smallest largest scaled difference of the accepted points since the
    // step last changed, and the accepted points in a row that stayed above it.
    double low = 0.0;
    int stall_run = 0;
    double accepted_difference = 0.0; // of the newest accepted point
    // Accelerated update: the accepted points since the last restart, oldest
    // first (at most ANDERSON_DEPTH + 1), and whether the newest point's prices
    // came from it and still await the test of their residual.
    std::vector<std::size_t> window;
    bool awaiting_test = false;
};

PriceIterationState start_price_iteration(const PriceMethod& method, const Prices& start);

struct NextPrices {
    bool stop = false;
    LoopEnd ended = LoopEnd::settled; // when stop
    int cycle_length = 0;             // with LoopEnd::cycle: the next prices would repeat those of
                                      // iteration history.size() + 1 - cycle_length
    Prices prices{};                  // when not stop: in force for the next iteration
    double step = 1.0;                // the step in force when they were formed
    PricesFrom from = PricesFrom::start;
};

// history: every iteration of the run so far, oldest first (empty before the first).
// The first call returns the start; later calls apply, in this order: the
// convergence tests, the not-a-number rule, the iteration cap, the method.
NextPrices next_prices(const std::vector<PricePoint>& history, const PriceMethod& method, PriceIterationState& state);

