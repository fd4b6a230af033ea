// The rows of the results files ge_path.csv and moments.csv: CSV without
// quoting, every real number with 17 significant digits so that it reads back
// to the same double, "nan" for any not-a-number, "inf" and "-inf".
#pragma once

#include <string>

#include "app/run_options.h"
#include "model/run/run_record.h"

std::string csv_number(double value);

// Identifies a run across result directories written by separate processes:
// "subsidy=<17 digits>;owner_capital=<option>;damping=<17 digits>;max_iterations=<N>",
// with "damping=auto" for the adaptive step, then ";equilibrium=anderson" for the
// accelerated update and ";start=<wage>/<interest rate>/<tax rate>" (17 digits each)
// for a start other than the model's own.
std::string run_id(double subsidy, const RunSettings& settings);

// The run's place in its own process's subsidy list, 1-based, and its settings.
struct RunLabel {
    int run;
    double subsidy;
    RunSettings settings;
};

// The files of a program whose runs all take the fixed damped step from the
// model's own start have the plain layout, the columns these files had before
// there was a choice of method and start; any other program's files add the
// method columns at the end of every row.
enum class ResultsLayout { plain, with_method };
ResultsLayout results_layout(const RunSettings& program_settings);

extern const char* const GE_PATH_HEADER; // of the plain layout
extern const char* const MOMENTS_HEADER;
// The header of each layout: with the method columns, ge_path.csv adds
// damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate,step,prices_from
// and moments.csv the same without step and prices_from.
std::string ge_path_header(ResultsLayout layout);
std::string moments_header(ResultsLayout layout);
// One line each, without the line end.
std::string ge_path_row(const RunLabel& label, const IterationRecord& iteration, ResultsLayout layout);
std::string moments_row(const RunLabel& label, const RunSummary& summary, ResultsLayout layout);
