// What a run does once its equilibrium loop has ended, with the prices in
// force in its last iteration (the final policies were solved with them): the
// age-50 problem with the transfer choice, the transfers, the second
// generation and the moments.
#pragma once

#include "model/run/run_record.h"
#include "model/run/run_sequence.h"

// Sets summary.moments and hands them to the observer.
void finish_run(const RunInputs& in, RunState& state, RunSummary& summary);
