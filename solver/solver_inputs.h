// What every Bellman stage reads besides its arrays: the grids and the prices
// of the current equilibrium iteration.
#pragma once

#include "model/shock_processes.h"

struct SolverPrices {
    double wage;
    double interest_rate;
};

