// Retirement periods 16 down to 9: pension, or keeping a business carried
// into the period, then saving after the income shock.
#pragma once

#include "model/storage.h"
#include "solver/solver_inputs.h"

// One (edu, aEM, aUB, aIB) cell of period p: writes its states of the retirement solution.
void solve_retirement_cell(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int period,
                           int cell);
// All 1029 cells of period p in one parallel region.
void solve_retirement_age(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int period);
