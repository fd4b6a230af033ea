// The model's stages, each of which first checks whether its caller has asked
// the run to stop: a stop asked for while a stage runs ends the run before the
// next stage starts, so an interrupted run takes at most one stage longer.
#pragma once

#include <functional>

#include "model/run/stages.h"

// Each set entry of stages calls check() first (which throws to stop the run);
// an empty entry stays empty.
ModelStages interruptible_stages(const ModelStages& stages, std::function<void()> check);
