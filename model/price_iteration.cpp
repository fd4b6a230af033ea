#include "model/price_iteration.h"

#include <algorithm>

#include "model/anderson_step.h"

namespace {

// The earliest point from `since` on whose prices in force are these, bit for bit; -1 if none.
long repeated_point(const std::vector<PricePoint>& history, std::size_t since, const Prices& prices) {
    for (std::size_t i = since; i < history.size(); ++i)
        if (same_bits(history[i].prices, prices)) return static_cast<long>(i);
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

bool can_shrink(const PriceMethod& method, const PriceIterationState& state) {
    return method.rule == DampingRule::adaptive && state.step > AUTO_FLOOR_STEP;
}

// The next step is taken from point `base` with the smaller step; the
// accelerated update starts afresh there.
void shrink_step(PriceIterationState& state, std::size_t base) {
    state.step = std::max(state.step * AUTO_SHRINK_FACTOR, AUTO_FLOOR_STEP);
    state.step_since = base;
    state.low = state.accepted_difference; // of the base
    state.stall_run = 0;
    state.window.assign(1, base);
}

// An accepted point joins the window of the accelerated update, and counts as
// a stall unless its largest scaled difference is a new low since the step last changed.
void accept(PriceIterationState& state, std::size_t point, double difference) {
    if (point == 0 || difference < state.low) {
        state.low = difference;
        state.stall_run = 0;
    } else {
        ++state.stall_run; // also for a NaN difference
    }
    state.accepted_difference = difference;
    state.window.push_back(point);
    if (state.window.size() > static_cast<std::size_t>(ANDERSON_DEPTH) + 1) state.window.erase(state.window.begin());
}

} // namespace

const char* equilibrium_method_name(EquilibriumMethod method) {
    return method == EquilibriumMethod::anderson ? "anderson" : "damped";
}

const char* damping_rule_name(DampingRule rule) { return rule == DampingRule::adaptive ? "auto" : "fixed"; }

const char* prices_from_name(PricesFrom from) {
    switch (from) {
    case PricesFrom::damped: return "damped";
    case PricesFrom::accelerated: return "accelerated";
    case PricesFrom::fallback: return "fallback";
    default: return "start";
    }
}

PriceIterationState start_price_iteration(const PriceMethod& method, const Prices& start) {
    PriceIterationState state;
    state.start = start;
    state.step = method.damping;
    return state;
}

NextPrices next_prices(const std::vector<PricePoint>& history, const PriceMethod& method, PriceIterationState& state) {
    if (history.empty()) return go_on(state.start, state.step, PricesFrom::start);
    const std::size_t newest = history.size() - 1;
    const PricePoint& last = history.back();
    if (all_tests_met(last)) return stop(LoopEnd::settled, state.step);

    // The fixed damped step goes on while any comparison with a number fails; the
    // other methods stop at an update that is not a number, unless it belongs to
    // accelerated prices, which are then refused.
    const bool fixed_damped = method.method == EquilibriumMethod::damped && method.rule == DampingRule::fixed;
    bool refuse = false;
    if (fixed_damped) {
        if (!any_test_fails(last)) return stop(LoopEnd::not_a_number, state.step);
    } else if (!are_numbers(last.updated)) {
        if (!state.awaiting_test) return stop(LoopEnd::not_a_number, state.step);
        refuse = true;
    }
    if (history.size() >= static_cast<std::size_t>(method.max_iterations)) return stop(LoopEnd::iteration_cap, state.step);

    // Accelerated prices are accepted only when their update did not raise the largest scaled difference.
    const double difference = largest_scaled_difference(last);
    if (state.awaiting_test && !(difference <= state.accepted_difference)) refuse = true;
    state.awaiting_test = false;
    if (!refuse) accept(state, newest, difference);
    const std::size_t base = refuse ? state.window.back() : newest;
    if (refuse) state.window.assign(1, base);
    if (state.stall_run >= AUTO_STALL_ITERATIONS && can_shrink(method, state)) shrink_step(state, base);

    const PricePoint& from_point = history[base];
    Prices next = damped_step(from_point.prices, from_point.updated, state.step);
    PricesFrom from = refuse ? PricesFrom::fallback : PricesFrom::damped;
    if (method.method == EquilibriumMethod::anderson && !refuse && state.window.size() >= 2) {
        std::vector<PricePoint> points;
        for (std::size_t i : state.window) points.push_back(history[i]);
        const Prices accelerated = anderson_prices(points, state.step);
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
    for (long repeated; (repeated = repeated_point(history, state.step_since, next)) >= 0;) {
        if (from == PricesFrom::accelerated) {
            from = PricesFrom::fallback;
            state.window.assign(1, base);
        } else if (can_shrink(method, state)) {
            shrink_step(state, base);
            from = refuse ? PricesFrom::fallback : PricesFrom::damped;
        } else {
            return stop(LoopEnd::cycle, state.step, static_cast<int>(history.size() - repeated));
        }
        next = damped_step(from_point.prices, from_point.updated, state.step);
    }
    state.awaiting_test = from == PricesFrom::accelerated;
    return go_on(next, state.step, from);
}
