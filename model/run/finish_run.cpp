/*
 * Takes a run from its last prices in force to its moments. Each stage builds on what the earlier
 * ones left in state: the transfer problem is solved first, its transfers are applied to the first
 * generation, the second is simulated from both, and the moments read the two generations.
 * solve_equilibrium must have run before, since it sets summary.prices and has state.gen1
 * simulated.
 */
#include "model/run/finish_run.h"

#include <vector>


void finish_run(const RunInputs& in, RunState& state, RunSummary& summary) {
    const Prices& prices = summary.prices;
    in.observer.progress("start parental transfer");
    state.transfer_work = in.stages.make_transfer_work();
    for (int period = VIVOS_AGE; period <= VIVOS_AGE; ++period) { // the transfer period alone
        in.observer.progress(age_line(period));
        in.stages.parental_transfer(in.model, state.storage, state.transfer_work, prices, 0, period);
    }
    const int people = in.model.parameters.simulation.population;
    allocating_people(people, [&] {
        // The transfer stage replaces the career of the period with the one it reads; the one lived is kept.
        state.simulated_transfer_careers.resize(state.gen1.size());
        for (std::size_t i = 0; i < state.gen1.size(); ++i)
            state.simulated_transfer_careers[i] = state.gen1[i].career[VIVOS_AGE];
        // One entry per person of the first generation, reset to 0 before the transfer stage
        // receives it.
        state.transfer_idx.assign(state.gen1.size(), 0);
        // Added to the count the equilibrium loop left in the summary, so the total covers the
        // whole run.
        summary.no_choice_fallbacks +=
            in.stages.apply_transfers(state.storage, in.model, state.transfer_work, state.gen1, state.transfer_idx);

        in.observer.progress("Simulate the second generation");
        state.gen2.assign(static_cast<std::size_t>(people), PersonRecord{});
        summary.no_choice_fallbacks +=
            in.stages.simulate_gen2(in.model, state.storage, prices, state.gen1, state.transfer_idx, state.gen2);

        in.observer.progress("finish simulation, start moment calculation");
        summary.moments = in.stages.compute_moments(in.model, state.gen1, state.gen2, state.storage);
    });
    in.observer.moments_done(summary.moments);
    in.observer.progress("finish moment calculation");
}
