// The lives of the first generation under the solved policies.
#pragma once

#include "model/aggregates.h"
#include "model/economic_switches.h"
#include "model/person_record.h"
#include "model/prices.h"
#include "model/model.h"
#include "model/storage.h"

// Education, working and retirement periods of every person, starting from
// the population's draws (draw_gen1_population), which are the same in every
// iteration. A person's life depends only on its own draws, so people are
// simulated in parallel; the aggregates are then summed in the order of a
// sequential simulation: period 0 of everyone, then periods 1..8 person by
// person, then periods 9..16 person by person.
Gen1Result simulate_gen1(const Model& model, const ModelStorage& storage, const Prices& prices, double subsidy,
                         OwnerCapital owner_capital, const Population& drawn, Population& gen1);
