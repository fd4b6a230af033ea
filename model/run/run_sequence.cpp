/*
 * Runs the stages of one model run in a fixed order over a state the caller may reuse. The
 * single-run entry builds the model and a fresh state, then takes the same path as a reused one.
 * Draws come first, then the price loop, then the closing stages, with observer hooks between
 * them.
 */
#include "model/run/run_sequence.h"

#include <cstddef>
#include <string>

#include "model/run/equilibrium_loop.h"
#include "model/run/finish_run.h"
#include "model/run/not_an_equilibrium.h"

// Model and state live only for this call, so an observer must not keep the references its hooks
// receive.
int backward_induction(double subsidy, const Parameters& parameters, const RunSettings& settings,
                       const ModelStages& stages, const RunObserver& observer, RunSummary& summary) {
    const Model model = build_model(parameters); // the grids and everything else derived from the parameters
    RunState state;
    run_with_state(model, subsidy, settings, stages, observer, state, summary);
    return 0; // the storage and the populations are released here
}

void run_with_state(const Model& model, double subsidy, const RunSettings& settings, const ModelStages& stages,
                    const RunObserver& observer, RunState& state, RunSummary& summary) {
    // A named local because RunInputs holds only a reference to it; it must outlive both solving
    // steps.
    const RunSettings run_settings = with_parameters_start(settings, model.start);
    const RunInputs in{subsidy, run_settings, stages, observer, model};
    const int people = model.parameters.simulation.population;
    // The people start as a new run's do, in the memory they had.
    allocating_people(people, [&] {
        // assign resets every record yet reuses the vector's capacity when it suffices.
        state.drawn.assign(static_cast<std::size_t>(people), PersonRecord{});
        state.gen1.assign(static_cast<std::size_t>(people), PersonRecord{});
        stages.draw_gen1(model, state.drawn);
    });

    solve_equilibrium(in, state, summary);
    // Must precede finish_run, which changes the solution in state.storage.
    if (observer.last_solution) observer.last_solution(model, state.storage);
    finish_run(in, state, summary);
    if (observer.run_finished) observer.run_finished(model, state, summary);
    // Called without a test for being set, unlike the two hooks above.
    for (const std::string& line : not_an_equilibrium_lines(subsidy, summary, settings)) observer.warning(line);
}
