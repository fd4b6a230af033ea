/*
 * Solves lives backwards in time, with cells spread over parallel tasks and the periods inside a
 * cell kept strictly sequential.
 */
#include "solver/backward_pass.h"

#include "solver/parallel_cells.h"
#include "solver/retirement_age.h"
#include "solver/working_age.h"

void solve_cell_life(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int cell) {
    for (int period = AGE - 1; period >= RETIRE_AGE; --period)
        solve_retirement_cell(model, storage, prices, iter, period, cell);
    // Age 8 needs period 9 as its continuation, so this loop can start only after retirement is
    // solved.
    for (int age = RETIRE_AGE - 1; age >= 0; --age) solve_working_age_cell(model, storage, prices, iter, age, cell);
}

void solve_backward_pass(const Model& model, ModelStorage& storage, const Prices& prices, int iter) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) { solve_cell_life(model, storage, prices, iter, cell); });
}
