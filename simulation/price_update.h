// Aggregates of one first-generation simulation and the price update they give.
#pragma once

#include <ostream>

#include "model/prices.h"

struct Aggregates {
    double agg_capital = 0.0;        // K
    double agg_labour = 0.0;         // L, efficiency units of the workers
    double agg_gross_earnings = 0.0; // G, before the labour tax
    double agg_subsidy = 0.0;        // S, public share of COLLEGE costs
};

// The wage, interest rate and tax rate that the aggregates give.
Prices update_prices(const Aggregates& aggregates);
// "W2 = ..., R2 = ..., TAX2 = ..." of an update and an end of line that flushes.
void write_price_line(std::ostream& out, const Prices& updated);
