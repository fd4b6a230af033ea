// The model solved in this process, one equilibrium run per evaluation, with
// the value and policy arrays and the populations allocated once for all of them.
#pragma once

#include "model/run/run_settings.h"
#include "model/run/stages.h"
#include "program_base/model_evaluation.h"

// Each evaluation is a run for subsidy with these settings (their start replaced
// by the one an evaluation asks for); its progress lines and warnings are not
// printed: the caller logs how each run ended (ModelOutcome::ended).
ModelEvaluation in_process_model(double subsidy, const RunSettings& settings, const ModelStages& stages);
