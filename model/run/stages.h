// The stages a run calls, in the order it calls them. The run reaches them only
// through this record, so that it knows their order and nothing of their
// economics, and a test may replace any of them; the programs fill it with the
// model's own (program_base/model_stages.h).
#pragma once

#include <functional>
#include <vector>

#include "model/aggregates.h"
#include "model/economic_switches.h"
#include "model/model.h"
#include "model/moment_record.h"
#include "model/person_record.h"
#include "model/prices.h"
#include "model/storage.h"

struct ModelStages {
    std::function<void(ModelStorage&)> shape_retirement, shape_working_age, shape_schooling;
    std::function<void(const Model&, ModelStorage&, const Prices&, int iter, int period)> retirement_age;
    std::function<void(const Model&, ModelStorage&, const Prices&, int iter, int age)> working_age;
    // Retirement and working ages of every cell at once, each cell's periods in
    // one task, in place of the two per-period entries above. Left empty (as
    // the fakes of tests leave it) the run calls those period by period; a
    // record that replaces them must empty it.
    std::function<void(const Model&, ModelStorage&, const Prices&, int iter)> backward_pass;
    std::function<void(const Model&, ModelStorage&, double interest_rate, double subsidy, int iter)> schooling;
    // The first generation's draws come from fixed seeds and are the same in every
    // iteration: they are drawn once per run, and every iteration lives from them.
    std::function<void(const Model&, Population&)> draw_gen1;
    std::function<Gen1Result(const Model&, const ModelStorage&, const Prices&, double subsidy, OwnerCapital,
                             const Population& drawn, Population&)>
        simulate_gen1;
    std::function<Prices(const Model&, const Aggregates&)> update_prices;
    std::function<std::vector<TransferOptions>()> make_transfer_work;
    std::function<void(const Model&, ModelStorage&, std::vector<TransferOptions>&, const Prices&, int iter,
                       int period)>
        parental_transfer;
    std::function<long(const ModelStorage&, const Model&, const std::vector<TransferOptions>&, Population&,
                       std::vector<int>&)>
        apply_transfers;
    std::function<long(const Model&, const ModelStorage&, const Prices&, const Population&, const std::vector<int>&,
                       Population&)>
        simulate_gen2;
    std::function<Moments(const Model&, const Population&, const Population&, const ModelStorage&)> compute_moments;
};
