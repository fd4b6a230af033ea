// Retirement periods 16 down to 9 and working periods 8 down to 0 of every
// cell. Each period of a cell reads only the same cell's next period, so one
// task solves a cell's whole life and a pass needs one parallel region
// instead of one per period: the same per-cell functions in the same order,
// so the same bits as the stages run period by period. The pension branch,
// the same in the 49 cells of an (edu, aEM) group, is solved once per group
// before (solver/pension_branch.h).
#pragma once

#include "model/storage.h"
#include "solver/solver_inputs.h"

// Every group's pension branch in one parallel region, then every cell's
// life, periods 16 down to 0, in another; the arrays must be shaped.
void solve_backward_pass(const Model& model, ModelStorage& storage, const Prices& prices, int iter);
