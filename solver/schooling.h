// The schooling decision at period 0: start work, or study at COLLEGE or ELITE
// and enter the labour market at period 1.
#pragma once

#include "model/storage.h"
#include "solver/solver_inputs.h"

// One (aEM, aUB, aIB) cell: writes its states of the schooling solution.
void solve_schooling_cell(const Model& model, ModelStorage& storage, double interest_rate, double subsidy, int iter,
                          int cell);
// All 343 ability cells in one parallel region.
void solve_schooling(const Model& model, ModelStorage& storage, double interest_rate, double subsidy, int iter);
