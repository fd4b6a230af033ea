// The seeded normal generators keep process-wide saved state
// (norm_gen/seeded_generators.h), so two runs going at once in one process
// (two Python threads) take turns at the stages that draw: the first
// generation's draws and the second generation's simulation. Each run's draws
// start afresh from its own seeds, so its numbers are those of a run alone.
#pragma once

#include "model/run/stages.h"

ModelStages taking_turns_at_draws(const ModelStages& stages);
