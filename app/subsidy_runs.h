// The program's model runs: one per subsidy, in order, each reported and, with
// results files, tabled.
#pragma once

#include <vector>

#include "app/progress_display.h"
#include "app/results_files.h"
#include "model/parameters.h"
#include "model/run/run_settings.h"
#include "program_base/model_stages.h"
#include "program_base/output_file.h"
#include "program_base/people_outputs.h"

// A run that is not an equilibrium gets one line on standard error per reason.
// With --start-prices previous each run starts where the latest earlier run settled.
// With a progress display, it watches every run; with people's outputs, each run
// writes its own to them.
// Returns the exit status: 2 when a run is not an equilibrium, else 0.
int run_subsidies(const std::vector<double>& subsidies, const Parameters& parameters, const RunSettings& settings,
                  OutputFile& report, ResultsFiles* results, const ModelStages& stages = model_stages(),
                  ProgressDisplay* progress = nullptr, PeopleOutputs* people = nullptr);
