// One complete model run for one subsidy: solve, simulate and iterate the
// prices to their fixed point, then the age-50 transfers, the children and the
// moments. The run sequences the stages and hands its progress to an observer;
// it knows nothing of the stages' economics and writes nothing itself.
#pragma once

#include <vector>

#include "model/person_record.h"
#include "model/run/run_observer.h"
#include "model/run/run_record.h"
#include "model/run/run_settings.h"
#include "model/run/stages.h"
#include "model/model.h"
#include "model/parameters.h"
#include "model/storage.h"

// The model's run routine. The subsidy is the publicly paid share of the college
// cost; the parameters must hold (parameters_problem). Fills summary; returns 0.
// Whatever the observer throws ends the run.
int backward_induction(double subsidy, const Parameters& parameters, const RunSettings& settings,
                       const ModelStages& stages, const RunObserver& observer, RunSummary& summary);

struct RunState;
// The same run with its model already built and the arrays and populations of an
// earlier run in state, so that runs one after the other allocate once: every stage
// writes each entry it later reads, so what an earlier run left there changes nothing.
void run_with_state(const Model& model, double subsidy, const RunSettings& settings, const ModelStages& stages,
                    const RunObserver& observer, RunState& state, RunSummary& summary);

// What the steps of one run share: its fixed inputs...
struct RunInputs {
    double subsidy;
    const RunSettings& settings;
    const ModelStages& stages;
    const RunObserver& observer;
    const Model& model; // built at the start of the run
};
// ...and what they fill and read: the solution and the first generation; after
// the run, also the transfers and the second generation, which the outputs that
// describe the people read (a later run in the same state overwrites them all).
struct RunState {
    ModelStorage storage;
    Population drawn; // the first generation's draws, the same in every iteration
    Population gen1;  // its lives in the latest iteration
    // The transfer stage re-reads the first generation's career at age 50 from the
    // re-solved problem; the career its simulation lived, with the income and the
    // capital of that period, is kept here, person by person.
    std::vector<int> simulated_transfer_careers;
    std::vector<TransferOptions> transfer_work; // the age-50 problem's transfer policy
    std::vector<int> transfer_idx;              // the capital index each parent hands its child
    Population gen2;                            // the children
};
