#include "model/run/equilibrium_loop.h"

#include <string>

#include "model/run/equilibrium_step.h"
#include "model/run/price_iteration.h"

// With a whole backward pass the progress lines of its periods come first.
void solve_pass(const RunInputs& in, ModelStorage& storage, const Prices& prices, int iter) {
    const RunObserver& say = in.observer;
    const bool whole_pass = static_cast<bool>(in.stages.backward_pass);
    say.progress("Iteration : " + std::to_string(iter));
    say.progress("Processing Retirement age");
    in.stages.shape_retirement(storage);
    for (int period = AGE - 1; period >= RETIRE_AGE; --period) {
        say.progress(age_line(period));
        if (!whole_pass) in.stages.retirement_age(in.model, storage, prices, iter, period);
    }
    say.progress("Processing Working age");
    in.stages.shape_working_age(storage);
    for (int age = RETIRE_AGE - 1; age >= 0; --age) {
        say.progress(age_line(age));
        if (!whole_pass) in.stages.working_age(in.model, storage, prices, iter, age);
    }
    if (whole_pass) in.stages.backward_pass(in.model, storage, prices, iter);
    say.progress("start schooling decision");
    in.stages.shape_schooling(storage);
    in.stages.schooling(in.model, storage, prices.interest_rate, in.subsidy, iter);
}

namespace {

// Iteration number `iteration` at the next prices in force: the solve passes (ITER,
// one), the first generation's lives and the update from their aggregates.
IterationRecord run_iteration(const RunInputs& in, RunState& state, const NextPrices& next, int iteration,
                              long& no_choice_fallbacks) {
    const Prices& prices = next.prices;
    for (int iter = 0; iter < ITER; ++iter) solve_pass(in, state.storage, prices, iter);
    in.observer.progress("start simulation");
    const Gen1Result simulated = allocating_people(in.model.parameters.simulation.population, [&] {
        return in.stages.simulate_gen1(in.model, state.storage, prices, in.subsidy, in.settings.owner_capital,
                                       state.drawn, state.gen1);
    });
    no_choice_fallbacks += simulated.no_choice_fallbacks;
    const Prices updated = in.stages.update_prices(in.model, simulated.aggregates);
    const bool settled = all_tests_met(updated, prices, in.model.tolerances);
    return {iteration, prices, updated, simulated.aggregates, settled, next.step, next.from};
}

} // namespace

void solve_equilibrium(const RunInputs& in, RunState& state, RunSummary& summary) {
    // The method hands over the start first, then the next prices in force or why the loop stops.
    PriceIterationState method = start_price_iteration(in.settings);
    for (;;) {
        const NextPrices next = next_prices(summary.path, in.settings, in.model.tolerances, method);
        if (next.stop) {
            summary.ended = next.ended;
            summary.cycle_length = next.cycle_length;
            summary.cycle_step = next.step;
            break;
        }
        const IterationRecord done =
            run_iteration(in, state, next, summary.ge_iterations + 1, summary.no_choice_fallbacks);
        in.observer.iteration_done(done); // the raw update, damped or not
        summary.path.push_back(done);
        summary.ge_iterations = done.iteration;
        // Accelerated prices whose update is not a number are refused, and the run goes on.
        if (summary.nan_iteration == 0 && !are_numbers(done.updated) && next.from != PricesFrom::accelerated)
            summary.nan_iteration = done.iteration;
    }
    // The first call of next_prices never stops, so the path holds an iteration.
    summary.prices = summary.path.back().prices;
    summary.updated = summary.path.back().updated;
}
