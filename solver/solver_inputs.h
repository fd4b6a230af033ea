// What every Bellman stage reads besides its arrays: the grids and the prices
// of the current equilibrium iteration.
#pragma once

#include "model/prices.h"
#include "model/shock_processes.h"

