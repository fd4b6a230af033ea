// The lives of the first generation under the solved policies.
#pragma once

#include "model/run_options.h"
#include "model/shock_processes.h"
#include "model/storage.h"
#include "simulation/aggregates.h"
#include "simulation/person_record.h"

struct Gen1Result {
    Aggregates aggregates;
    long no_choice_fallbacks = 0; // next-capital entries of -1 replaced by index 0
};

// Draws the population afresh, then simulates education, working and retirement periods.
Gen1Result simulate_gen1(const ShockProcesses& sp, const ModelStorage& storage, const Prices& prices, double sweep,
                         OwnerCapital owner_capital, Population& gen1);
