// The default parameters and their model, built once per test process.
#pragma once

#include "model/model.h"
#include "model/parameters.h"

inline const Parameters DEFAULTS{};
// The calibrated population size.
constexpr int DEFAULT_PEOPLE = 6000;

const Model& default_model();
