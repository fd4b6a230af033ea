// Retirement periods 16 down to 9: pension, or keeping a business carried
// into the period, then saving after the income shock.
#pragma once

#include "model/storage.h"
#include "solver/pension_branch.h"
#include "solver/solver_inputs.h"

// One (edu, aEM, aUB, aIB) cell of period p: writes its states of the retirement solution.
// pension, where given, is the cell's group's pension branch of period p, the
// bits the cell would find; otherwise the cell searches its pension itself.
void solve_retirement_cell(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int period,
                           int cell, const PensionPeriod* pension = nullptr);
// All 1029 cells of period p in one parallel region.
void solve_retirement_age(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int period);
