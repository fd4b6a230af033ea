// One full solve pass at the starting prices, built once per test process and
// shared by the solver tests: a pass takes seconds and the arrays about 110 MB.
#pragma once

#include "model/model.h"
#include "model/storage.h"
#include "solver/solver_inputs.h"

struct SolvedModel {
    Model model; // the default parameters
    ModelStorage storage;
    Prices prices;
    double subsidy;
    int threads; // used for the pass
};

// Retirement 16..9 and working ages 8..0 (each cell's life in one task), then schooling, with four threads.
SolvedModel& solved_model();
