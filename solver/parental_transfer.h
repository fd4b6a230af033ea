// Period 6 re-solved with a transfer to the child, who receives it as own
// capital at the schooling decision and is valued through its schooling value.
#pragma once

#include <vector>

#include "model/storage.h"
#include "solver/solver_inputs.h"

// Child-value matrices cv[m][n] of all 343 parent ability cells, [ability cell][m][n]:
// OMEGA times the child's schooling value at own capital m and family capital n,
// in expectation over the child's abilities and school taste shocks.
std::vector<double> child_values(const ShockProcesses& sp, const std::vector<double>& value_school, int iter);
// cv[m][n] of every parent ability cell for one (m, n), into out[343].
void child_values_at(const ShockProcesses& sp, const std::vector<double>& value_school, int iter, int m, int n,
                     double out[ABILITY_CELLS]);
// The same sum for one parent cell and one (m, n), term by term in the stated
// order: the reference the fast path must reproduce bit for bit.
double child_value_reference(const ShockProcesses& sp, const std::vector<double>& value_school, int iter,
                             int parent_ability_cell, int m, int n);

struct JointChoice {
    double value;
    int next_capital; // grid index, NO_CHOICE when nothing is affordable
    int transfer;     // grid index, NO_CHOICE when nothing is affordable
};
// Joint search over next capital and transfer for cash q: first the next capital, then the
// transfer, ascending; the first maximiser wins. cv_column[t*cv_stride] is cv[t][k] of the parent's k.
JointChoice joint_search(double cash, const double ev[CAP], const double* cv_column, int cv_stride);

void solve_parental_transfer_cell(const ShockProcesses& sp, ModelStorage& storage, std::vector<short>& transfer_work,
                                  const std::vector<double>& cv, const SolverPrices& prices, int iter, int period,
                                  int cell);
// All 1029 cells in one parallel region, with the child values cv given.
void solve_parental_transfer_cells(const ShockProcesses& sp, ModelStorage& storage, std::vector<short>& transfer_work,
                                   const std::vector<double>& cv, const SolverPrices& prices, int iter, int period);
// Builds cv, then all 1029 cells; rewrites period 6 of the working-age arrays.
void solve_parental_transfer(const ShockProcesses& sp, ModelStorage& storage, std::vector<short>& transfer_work,
                             const SolverPrices& prices, int iter, int period);
