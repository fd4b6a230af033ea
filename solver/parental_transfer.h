// Period 6 re-solved with a transfer to the child, who receives it as own
// capital at the schooling decision and is valued through its schooling value.
#pragma once

#include <vector>

#include "model/storage.h"
#include "solver/solver_inputs.h"

// Child-value matrices of all 343 parent ability cells, [parent ability cell][n][m]:
// OMEGA times the child's schooling value at own capital m (the transfer) and
// family capital n (the parent's capital), in expectation over the child's
// abilities and school taste shocks. For one n the values over m are contiguous.
std::vector<double> child_values(const ShockProcesses& sp, const ModelStorage& storage, int iter);
inline std::size_t child_value_index(int parent_ability, int n, int m) {
    return (static_cast<std::size_t>(parent_ability) * CAP + n) * CAP + m;
}
// cv of every parent ability cell for one (m, n), into out[343].
void child_values_at(const ShockProcesses& sp, const ModelStorage& storage, int iter, int m, int n,
                     double out[ABILITY_CELLS]);
// The same sum for one parent cell and one (m, n), term by term in the stated
// order: the reference the fast path must reproduce bit for bit.
double child_value_reference(const ShockProcesses& sp, const ModelStorage& storage, int iter, int parent_ability_cell,
                             int m, int n);

struct JointChoice {
    double value;
    int next_capital; // grid index, NO_CHOICE when nothing is affordable
    int transfer;     // grid index, NO_CHOICE when nothing is affordable
};
// Joint search over next capital and transfer for cash q: first the next capital, then the
// transfer, ascending; the first maximiser wins. cv_column[t*cv_stride] is cv[t][k] of the parent's k.
JointChoice joint_search(double cash, const double ev[CAP], const double* cv_column, int cv_stride);

void solve_parental_transfer_cell(const ShockProcesses& sp, ModelStorage& storage,
                                  std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                  const SolverPrices& prices, int iter, int period, int cell);
// All 1029 cells in one parallel region, with the child values cv given.
void solve_parental_transfer_cells(const ShockProcesses& sp, ModelStorage& storage,
                                   std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                   const SolverPrices& prices, int iter, int period);
// Builds cv, then all 1029 cells; rewrites period 6 of the working-age solution.
void solve_parental_transfer(const ShockProcesses& sp, ModelStorage& storage, std::vector<TransferOptions>& transfer_work,
                             const SolverPrices& prices, int iter, int period);
