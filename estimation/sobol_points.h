// The multistart's exploration sample: the first `count` points of the Sobol
// sequence in `dimension` dimensions (Boost.Random's sobol engine) after its origin
// (a corner of the box), from the middle of the box on, each scaled into the bounds.
#pragma once

#include <vector>

#include "estimation/estimation_file.h"

std::vector<std::vector<double>> sobol_points(const std::vector<FreeParameter>& free, int count);
