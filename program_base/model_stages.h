// The model's own stages, filled into the record through which the run calls them.
#pragma once

#include "model/run/stages.h"

ModelStages model_stages();
