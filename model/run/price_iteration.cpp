#include "model/run/price_iteration.h"

#include <algorithm>

#include "model/run/anderson_step.h"
#include "model/run/equilibrium_step.h"

namespace {

// The earliest iteration from `since` on whose prices in force are these, bit for bit; -1 if none.
long repeated_iteration(const std::vector<IterationRecord>& path, std::size_t since, const Prices& prices) {
    for (std::size_t i = since; i < path.size(); ++i)
        if (same_bits(path[i].prices, prices)) return static_cast<long>(i);
    return -1;
}

NextPrices stop(LoopEnd ended, double step, int cycle_length = 0) {
    NextPrices next;
    next.stop = true;
    next.ended = ended;
    next.cycle_length = cycle_length;
    next.step = step;
    return next;
}

NextPrices go_on(const Prices& prices, double step, PricesFrom from) {
    NextPrices next;
    next.prices = prices;
    next.step = step;
    next.from = from;
    return next;
}

bool can_shrink(const RunSettings& settings, const PriceIterationState& state) {
    return settings.damping_rule == DampingRule::adaptive && state.step > AUTO_FLOOR_STEP;
}

// The next step is taken from iteration `base` with the smaller step; the
// accelerated update starts afresh there.
void shrink_step(PriceIterationState& state, std::size_t base) {
    state.step = std::max(state.step * AUTO_SHRINK_FACTOR, AUTO_FLOOR_STEP);
    state.step_since = base;
    state.low = state.accepted_difference; // of the base
    state.stall_run = 0;
    state.window.assign(1, base);
}

// An accepted iteration joins the window of the accelerated update, and counts as
// a stall unless its largest scaled difference is a new low since the step last changed.
void accept(PriceIterationState& state, std::size_t accepted, double difference) {
    if (accepted == 0 || difference < state.low) {
        state.low = difference;
        state.stall_run = 0;
    } else {
        ++state.stall_run; // also for a NaN difference
    }
    state.accepted_difference = difference;
    state.window.push_back(accepted);
    if (state.window.size() > static_cast<std::size_t>(ANDERSON_DEPTH) + 1) state.window.erase(state.window.begin());
}

} // namespace

PriceIterationState start_price_iteration(const RunSettings& settings) {
    PriceIterationState state;
    state.step = settings.damping;
    return state;
}

NextPrices next_prices(const std::vector<IterationRecord>& path, const RunSettings& settings,
                       const PriceTolerances& tolerances, PriceIterationState& state) {
    if (path.empty()) return go_on(settings.start_prices, state.step, PricesFrom::start);
    const std::size_t newest = path.size() - 1;
    const IterationRecord& last = path.back();
    if (all_tests_met(last.updated, last.prices, tolerances)) return stop(LoopEnd::settled, state.step);

    // The fixed damped step goes on while any comparison with a number fails; the
    // other methods stop at an update that is not a number, unless it belongs to
    // accelerated prices, which are then refused.
    const bool fixed_damped =
        settings.equilibrium == EquilibriumMethod::damped && settings.damping_rule == DampingRule::fixed;
    bool refuse = false;
    if (fixed_damped) {
        if (!any_test_fails(last.updated, last.prices, tolerances)) return stop(LoopEnd::not_a_number, state.step);
    } else if (!are_numbers(last.updated)) {
        if (!state.awaiting_test) return stop(LoopEnd::not_a_number, state.step);
        refuse = true;
    }
    if (path.size() >= static_cast<std::size_t>(settings.max_iterations))
        return stop(LoopEnd::iteration_cap, state.step);

    // Accelerated prices are accepted only when their update did not raise the largest scaled difference.
    const double difference = largest_scaled_difference(last.updated, last.prices, tolerances);
    if (state.awaiting_test && !(difference <= state.accepted_difference)) refuse = true;
    state.awaiting_test = false;
    if (!refuse) accept(state, newest, difference);
    const std::size_t base = refuse ? state.window.back() : newest;
    if (refuse) state.window.assign(1, base);
    if (state.stall_run >= AUTO_STALL_ITERATIONS && can_shrink(settings, state)) shrink_step(state, base);

    const IterationRecord& from_iteration = path[base];
    Prices next = damped_step(from_iteration.prices, from_iteration.updated, state.step);
    PricesFrom from = refuse ? PricesFrom::fallback : PricesFrom::damped;
    if (settings.equilibrium == EquilibriumMethod::anderson && !refuse && state.window.size() >= 2) {
        std::vector<IterationRecord> window;
        for (std::size_t i : state.window) window.push_back(path[i]);
        const Prices accelerated = anderson_prices(window, state.step, tolerances);
        if (admissible_prices(accelerated)) {
            next = accelerated;
            from = PricesFrom::accelerated;
        } else {
            from = PricesFrom::fallback;
            state.window.assign(1, base);
        }
    }

    // Accelerated prices that were in force before would tell nothing new: the
    // damped step from the base takes their place. Damped prices that were in force
    // before with the same step start a cycle: the adaptive step shrinks and is
    // taken afresh from the base; otherwise the run stops.
    for (long repeated; (repeated = repeated_iteration(path, state.step_since, next)) >= 0;) {
        if (from == PricesFrom::accelerated) {
            from = PricesFrom::fallback;
            state.window.assign(1, base);
        } else if (can_shrink(settings, state)) {
            shrink_step(state, base);
            from = refuse ? PricesFrom::fallback : PricesFrom::damped;
        } else {
            return stop(LoopEnd::cycle, state.step, static_cast<int>(path.size() - repeated));
        }
        next = damped_step(from_iteration.prices, from_iteration.updated, state.step);
    }
    state.awaiting_test = from == PricesFrom::accelerated;
    return go_on(next, state.step, from);
}
