// The estimation's files in its output folder, each written to NAME.partial and
// put in place with the others in one step (program_base/output_file.h):
//   estimates.csv        name, estimate, standard error at each step, start, bounds, at a bound
//   fit.csv              per target: the target, the model, the residual, the weight, its share of the objective
//   best_parameters.toml every parameter at the estimate, as household_model --parameters reads it
//   evaluations.csv      the log as a table, one row per evaluation
//   summary.csv          the objective, the evaluations, S, the steps' agreement, the J statistic
#pragma once

#include <string>
#include <vector>

#include "estimation/estimation_run.h"

extern const std::vector<std::string> OUTPUT_NAMES;

std::string estimates_csv(const EstimationSettings& settings, const EstimationResult& result);
std::string fit_csv(const EstimationSettings& settings, const Evaluator& evaluator, const EstimationResult& result);
std::string evaluations_csv(const EstimationSettings& settings, const std::vector<EvaluationRecord>& records);
std::string summary_csv(const EstimationSettings& settings, const EstimationResult& result, long evaluations);

// Writes and commits every output; throws an OutputError.
void write_outputs(int folder, const std::string& shown, const std::vector<std::string>& texts);
