/*
 * Runs the whole model, or its households' problem alone, on one RunState made in the constructor,
 * with an observer that drops every message.
 */
#include "program_base/in_process_runs.h"

#include "model/run/equilibrium_loop.h"

namespace {

RunObserver quiet_observer() {
    RunObserver quiet;
    quiet.progress = [](const std::string&) {};
    quiet.iteration_done = [](const IterationRecord&) {};
    quiet.moments_done = [](const Moments&) {};
    quiet.warning = [](const std::string&) {};
    return quiet;
}

} // namespace

InProcessRuns::InProcessRuns(const ModelStages& stages)
    : stages_(stages), state_(std::make_shared<RunState>()) {}

RunSummary InProcessRuns::run(const Model& model, double subsidy, const RunSettings& settings) {
    RunSummary summary;
    run_with_state(model, subsidy, settings, stages_, quiet_observer(), *state_, summary);
    return summary;
}

void InProcessRuns::solve_households(const Model& model, double subsidy, const Prices& prices) {
    // Default settings, not those of an earlier run.
    const RunSettings settings;
    const RunObserver quiet = quiet_observer();
    const RunInputs in{subsidy, settings, stages_, quiet, model};
    // Prices stay fixed while iter goes from 0 to ITER - 1, each pass working on the same storage.
    for (int iter = 0; iter < ITER; ++iter) solve_pass(in, state_->storage, prices, iter);
}
