// The rows of the results files ge_path.csv and moments.csv: CSV without
// quoting, every real number with 17 significant digits so that it reads back
// to the same double, "nan" for any not-a-number, "inf" and "-inf".
#pragma once

#include <string>

#include "model/run/run_record.h"
#include "model/run/run_settings.h"

std::string csv_number(double value);

// Identifies a run across result directories written by separate processes:
// "subsidy=<17 digits>;owner_capital=<option>;damping=<17 digits>;max_iterations=<N>",
// with "damping=auto" for the adaptive step, then ";equilibrium=anderson" for the
// accelerated update and ";start=<wage>/<interest rate>/<tax rate>" (17 digits each)
// for a start other than the model's own, and ";parameters=<hash>" for a parameter
// set other than the defaults, the hash being parameters_hash (program_base/parameter_file.h).
std::string run_id(double subsidy, const RunSettings& settings, const std::string& parameters);

// The run's place in its own process's subsidy list, 1-based, its settings and
// the hash of its parameter set.
struct RunLabel {
    int run;
    double subsidy;
    RunSettings settings;
    std::string parameters;
};

extern const char* const GE_PATH_HEADER;
extern const char* const MOMENTS_HEADER;
// One line each, without the line end.
std::string ge_path_row(const RunLabel& label, const IterationRecord& iteration);
std::string moments_row(const RunLabel& label, const RunSummary& summary);
