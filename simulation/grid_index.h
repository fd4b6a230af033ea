// A continuous draw placed on a seven-point grid: the unit beneath both the
// population draws and the person draws.
#pragma once

#include "model/shock_processes.h"

constexpr int TOP_GRID_INDEX = GRID_POINTS - 1;

// Nearest point of a 7-point grid starting at lowest with spacing step, clamped to 0..6.
int nearest_grid_index(double x, double lowest, double step);
