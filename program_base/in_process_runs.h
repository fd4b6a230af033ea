// Model runs in this process one after another, with the value and policy
// arrays and the populations allocated once for all of them. A run's progress
// lines and warnings are not printed: the caller says how each run ended. What
// a run leaves in the arrays and populations stays there for the caller to read
// until the next run.
#pragma once

#include <memory>

#include "model/model.h"
#include "model/run/run_record.h"
#include "model/run/run_sequence.h"
#include "model/run/run_settings.h"
#include "model/run/stages.h"

class InProcessRuns {
public:
    explicit InProcessRuns(const ModelStages& stages);
    // One run of model (built by the caller) for subsidy with these settings.
    RunSummary run(const Model& model, double subsidy, const RunSettings& settings);
    // The households' problem alone solved at prices (one solve pass), into state().storage.
    void solve_households(const Model& model, double subsidy, const Prices& prices);
    // The solution and the first generation of the latest run.
    RunState& state() { return *state_; }

private:
    ModelStages stages_;
    std::shared_ptr<RunState> state_;
};
