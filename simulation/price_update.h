// The price update that the aggregates of one first-generation simulation give.
#pragma once

#include <ostream>

#include "model/aggregates.h"
#include "model/model.h"
#include "model/prices.h"

// The wage, interest rate and tax rate that the aggregates give.
Prices update_prices(const Model& model, const Aggregates& aggregates);
// "W2 = ..., R2 = ..., TAX2 = ..." of an update and an end of line that flushes.
void write_price_line(std::ostream& out, const Prices& updated);
