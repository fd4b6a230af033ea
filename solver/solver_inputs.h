// What every Bellman stage reads besides its arrays: the model (its parameters
// and grids) and the prices of the current equilibrium iteration.
#pragma once

#include "model/model.h"
#include "model/prices.h"

