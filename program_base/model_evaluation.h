// What an estimation (or any program that asks many parameter sets) asks of the
// model: its moments at one parameter set. The programs solve the model in
// process (in_process_model.h); the tests plant a model of their own through the
// same interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/moment_record.h"
#include "model/parameters.h"
#include "model/prices.h"
#include "model/run/run_record.h"

struct ModelOutcome {
    LoopEnd ended = LoopEnd::settled;
    int iterations = 0;
    Prices prices{}; // in force in the last iteration: where a settled run settled
    std::array<double, MOMENT_COUNT> moments{};
    std::vector<std::uint64_t> choices; // each person's discrete choices (discrete_choices.h), where known
};

// The parameters hold (parameters_problem is empty); start: the prices in force of the
// first iteration, or null for the parameters' own start.
using ModelEvaluation = std::function<ModelOutcome(const Parameters& parameters, const Prices* start)>;
