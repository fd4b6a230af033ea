// Period 6 re-solved with a transfer to the child, who receives it as own
// capital at the schooling decision and is valued through its schooling value.
#pragma once

#include <vector>

#include "model/storage.h"
#include "solver/child_values.h"
#include "solver/solver_inputs.h"

void solve_parental_transfer_cell(const Model& model, ModelStorage& storage,
                                  std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                  const Prices& prices, int iter, int period, int cell);
// All 1029 cells in one parallel region, with the child values cv given.
void solve_parental_transfer_cells(const Model& model, ModelStorage& storage,
                                   std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                   const Prices& prices, int iter, int period);
// Builds cv, then all 1029 cells; rewrites period 6 of the working-age solution.
void solve_parental_transfer(const Model& model, ModelStorage& storage, std::vector<TransferOptions>& transfer_work,
                             const Prices& prices, int iter, int period);
