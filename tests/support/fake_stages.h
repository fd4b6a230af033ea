// A run sequence with every stage replaced by a recorder, for the tests of the
// run loop and the program; no arrays are allocated.
#pragma once

#include <vector>

#include "model/run/stages.h"

// The moments the fake stages return unless a test sets others: 1, 2, ..., 28.
Moments numbered_moments();

struct FakeStages {
    // Returned by successive price updates, the last one repeated.
    std::vector<Prices> updates{{21000.0, 0.21699999272823334, 0.0}};
    bool real_price_update = false; // compute the update from `aggregates` instead
    Aggregates aggregates{};
    Moments moments = numbered_moments();
    int update_calls = 0;

    // What each stage was handed, in call order.
    std::vector<Prices> retirement_prices, working_age_prices, transfer_prices;
    std::vector<double> schooling_rates, schooling_subsidies;
    std::vector<Prices> gen1_prices;
    std::vector<OwnerCapital> gen1_owner_capital;
    std::vector<Prices> gen2_prices;

    ModelStages stages();
};
