// One complete model run for one sweep value: solve, simulate and iterate the
// prices to their fixed point, then the age-50 transfers, the children and the
// moment report. The driver sequences the stages and prints the progress
// messages; it knows nothing of their economics.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "model/report_file.h"
#include "model/shock_processes.h"
#include "model/storage.h"
#include "simulation/aggregates.h"
#include "simulation/gen1_simulation.h"
#include "simulation/person_record.h"
#include "solver/solver_inputs.h"

struct RunSummary {
    int ge_iterations = 0;
    int nan_iteration = 0;        // iteration whose update gave a price that is not a number; 0 if none
    long no_choice_fallbacks = 0; // -1 capital or transfer entries a simulated person met (index 0 used)
};

// The stages a run calls, in the order it calls them. model_stages() gives
// the model's own; a test may replace any of them.
struct ModelStages {
    std::function<void(ModelStorage&)> shape_retirement, shape_working_age, shape_schooling;
    std::function<void(const ShockProcesses&, ModelStorage&, const SolverPrices&, int iter, int period)> retirement_age;
    std::function<void(const ShockProcesses&, ModelStorage&, const SolverPrices&, int iter, int age)> working_age;
    std::function<void(const ShockProcesses&, ModelStorage&, double interest_rate, double sweep, int iter)> schooling;
    // The first generation's draws come from fixed seeds and are the same in every
    // iteration: they are drawn once per run, and every iteration lives from them.
    std::function<void(const ShockProcesses&, Population&)> draw_gen1;
    std::function<Gen1Result(const ShockProcesses&, const ModelStorage&, const Prices&, double sweep,
                             const Population& drawn, Population&)>
        simulate_gen1;
    std::function<PriceUpdate(const Aggregates&)> update_prices;
    std::function<std::vector<TransferOptions>()> make_transfer_work;
    std::function<void(const ShockProcesses&, ModelStorage&, std::vector<TransferOptions>&, const SolverPrices&,
                       int iter, int period)>
        parental_transfer;
    std::function<long(const ModelStorage&, const ShockProcesses&, const std::vector<TransferOptions>&, Population&,
                       std::vector<int>&)>
        apply_transfers;
    std::function<long(const ShockProcesses&, const ModelStorage&, double wage, double interest_rate, const Population&,
                       const std::vector<int>&, Population&)>
        simulate_gen2;
    std::function<void(std::ostream&, const Population&, const Population&, const ModelStorage&, const ShockProcesses&)>
        write_moments;
};
ModelStages model_stages();

// The sweep value is the publicly paid share of the college cost. Returns 0.
int backward_induction(double sweep, ReportFile& report, RunSummary& summary,
                       const ModelStages& stages = model_stages());

// The entry point's sequence: four runs, 0.7 up to just below 1.0. Returns
// the exit status: 2 when a run's prices stopped being numbers, else 0.
int run_sweep(ReportFile& report, const ModelStages& stages = model_stages());
