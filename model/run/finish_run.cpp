#include "model/run/finish_run.h"

#include <vector>


void finish_run(const RunInputs& in, RunState& state, RunSummary& summary) {
    const Prices& prices = summary.prices;
    in.observer.progress("start parental transfer");
    std::vector<TransferOptions> transfer_work = in.stages.make_transfer_work();
    for (int period = VIVOS_AGE; period <= VIVOS_AGE; ++period) { // the transfer period alone
        in.observer.progress(age_line(period));
        in.stages.parental_transfer(in.model, state.storage, transfer_work, prices, 0, period);
    }
    const int people = in.model.parameters.simulation.population;
    std::vector<int> transfer_idx;
    Population gen2;
    allocating_people(people, [&] {
        transfer_idx.assign(state.gen1.size(), 0);
        summary.no_choice_fallbacks +=
            in.stages.apply_transfers(state.storage, in.model, transfer_work, state.gen1, transfer_idx);

        in.observer.progress("Simulate the second generation");
        gen2 = make_population(people);
        summary.no_choice_fallbacks +=
            in.stages.simulate_gen2(in.model, state.storage, prices, state.gen1, transfer_idx, gen2);

        in.observer.progress("finish simulation, start moment calculation");
        summary.moments = in.stages.compute_moments(in.model, state.gen1, gen2, state.storage);
    });
    in.observer.moments_done(summary.moments);
    in.observer.progress("finish moment calculation");
}
