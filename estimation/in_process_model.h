// The model solved in this process, one equilibrium run per evaluation, with
// the value and policy arrays and the populations allocated once for all of them.
#pragma once

#include "estimation/model_evaluation.h"
#include "model/run/run_settings.h"
#include "model/run/stages.h"

// Each evaluation is a run for subsidy with these settings (their start replaced
// by the one an evaluation asks for); its progress lines and warnings are not
// printed: the estimation logs how each run ended.
ModelEvaluation in_process_model(double subsidy, const RunSettings& settings, const ModelStages& stages);
