// What every Bellman stage reads besides its arrays: the grids and the prices
// of the current equilibrium iteration.
#pragma once

#include "model/shock_processes.h"

struct SolverPrices {
    double wage;
    double interest_rate;
};

// Decomposition of a solver cell number ((edu*7 + aEM)*7 + aUB)*7 + aIB.
struct CellState {
    int edu, em, ub, ib;
};
inline CellState decompose_solver_cell(int cell) {
    return {cell / 343, (cell / 49) % 7, (cell / 7) % 7, cell % 7};
}
