/*
 * Solves the policies backwards in time for one set of prices. The pension branches go into a
 * local vector first, one slot per group, and the cells then share them read-only, so the first
 * parallel loop must finish before the second starts.
 */
#include "solver/backward_pass.h"

#include <vector>

#include "solver/parallel_cells.h"
#include "solver/pension_branch.h"
#include "solver/retirement_age.h"
#include "solver/working_age.h"

namespace {

// Periods 16 down to 0 of one (edu, aEM, aUB, aIB) cell, reading its group's pension branch.
void solve_cell_life(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int cell,
                     const PensionGroup& pension) {
    // Pension slots count from the first retirement period: period 16 reads slot 7, period 9 slot
    // 0.
    for (int period = AGE - 1; period >= RETIRE_AGE; --period)
        solve_retirement_cell(model, storage, prices, iter, period, cell, &pension.period[period - RETIRE_AGE]);
    // Only period 8 is followed by retirement, so it alone gets the worker's pension branch;
    // younger ages get null.
    for (int age = RETIRE_AGE - 1; age >= 0; --age)
        solve_working_age_cell(model, storage, prices, iter, age, cell,
                               age == RETIRE_AGE - 1 ? &pension.worker_into_retirement : nullptr);
}

} // namespace

void solve_backward_pass(const Model& model, ModelStorage& storage, const Prices& prices, int iter) {
    std::vector<PensionGroup> pension(PENSION_GROUPS);
    for_each_cell_in_parallel(PENSION_GROUPS,
                              [&](int group) { solve_pension_group(model, prices, group, pension[group]); });
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) {
        solve_cell_life(model, storage, prices, iter, cell, pension[pension_group_of(decompose_solver_cell(cell))]);
    });
}
