// One complete model run for one sweep value: solve, simulate and iterate the
// prices to their fixed point, then the age-50 transfers, the children and the
// moment report. The driver sequences the stages and prints the progress
// messages; it knows nothing of their economics.
#pragma once

#include <functional>
#include <vector>

#include "app/output_file.h"
#include "app/run_options.h"
#include "model/run/run_record.h"
#include "model/shock_processes.h"
#include "model/storage.h"
#include "report/moments.h"
#include "simulation/price_update.h"
#include "simulation/gen1_simulation.h"
#include "model/person_record.h"
#include "solver/solver_inputs.h"

struct ResultsFiles;

// The stages a run calls, in the order it calls them. model_stages() gives
// the model's own; a test may replace any of them.
struct ModelStages {
    std::function<void(ModelStorage&)> shape_retirement, shape_working_age, shape_schooling;
    std::function<void(const ShockProcesses&, ModelStorage&, const Prices&, int iter, int period)> retirement_age;
    std::function<void(const ShockProcesses&, ModelStorage&, const Prices&, int iter, int age)> working_age;
    std::function<void(const ShockProcesses&, ModelStorage&, double interest_rate, double sweep, int iter)> schooling;
    // The first generation's draws come from fixed seeds and are the same in every
    // iteration: they are drawn once per run, and every iteration lives from them.
    std::function<void(const ShockProcesses&, Population&)> draw_gen1;
    std::function<Gen1Result(const ShockProcesses&, const ModelStorage&, const Prices&, double sweep, OwnerCapital,
                             const Population& drawn, Population&)>
        simulate_gen1;
    std::function<Prices(const Aggregates&)> update_prices;
    std::function<std::vector<TransferOptions>()> make_transfer_work;
    std::function<void(const ShockProcesses&, ModelStorage&, std::vector<TransferOptions>&, const Prices&,
                       int iter, int period)>
        parental_transfer;
    std::function<long(const ModelStorage&, const ShockProcesses&, const std::vector<TransferOptions>&, Population&,
                       std::vector<int>&)>
        apply_transfers;
    std::function<long(const ShockProcesses&, const ModelStorage&, const Prices&, const Population&,
                       const std::vector<int>&, Population&)>
        simulate_gen2;
    std::function<Moments(const Population&, const Population&, const ModelStorage&, const ShockProcesses&)>
        compute_moments;
};
ModelStages model_stages();

// The sweep value is the publicly paid share of the college cost. Returns 0.
// Progress lines go to standard output; one that cannot be written throws an OutputError.
int backward_induction(double sweep, const RunSettings& settings, OutputFile& report, RunSummary& summary,
                       const ModelStages& stages = model_stages());

// One run per subsidy, in order, each reported and, with results files, tabled.
// A run that is not an equilibrium gets one line on standard error per reason.
// Returns the exit status: 2 when a run is not an equilibrium, else 0.
int run_sweep(const std::vector<double>& subsidies, const RunSettings& settings, OutputFile& report,
              ResultsFiles* results, const ModelStages& stages = model_stages());
