// The estimation's files in its output folder, each written to NAME.partial and
// put in place with the others in one step (program_base/output_file.h):
//   estimates.csv        name, estimate, standard error at each step, start, bounds, at a bound
//   fit.csv              per target: the target, the model, the residual, the weight, its share of the objective
//   best_parameters.toml every parameter at the estimate, as household_model --parameters reads it
//   evaluations.csv      the log as a table, one row per evaluation
//   summary.csv          the objective, the evaluations, S, the steps' agreement, the J statistic,
//                        the polish, the local searches' spread
//   diagnostics.csv      each check against its bound (diagnostics.h)
//   jacobian.csv         per target and parameter: G, the information share and the sensitivity at each step
//   covariance.csv       per pair of parameters: V and its correlation at each step
//   profiles.csv         the objective along each parameter around the estimate
#pragma once

#include <string>
#include <vector>

#include "estimation/estimation_run.h"

extern const std::vector<std::string> OUTPUT_NAMES;

std::string estimates_csv(const EstimationSettings& settings, const EstimationResult& result);
std::string fit_csv(const EstimationSettings& settings, const Evaluator& evaluator, const EstimationResult& result);
std::string evaluations_csv(const EstimationSettings& settings, const std::vector<EvaluationRecord>& records);
std::string summary_csv(const EstimationSettings& settings, const EstimationResult& result, long evaluations);
std::string diagnostics_csv(const EstimationResult& result);
std::string jacobian_csv(const EstimationSettings& settings, const EstimationResult& result);
std::string covariance_csv(const EstimationSettings& settings, const EstimationResult& result);
std::string profiles_csv(const EstimationSettings& settings, const EstimationResult& result);
// Every output's text, in the order of OUTPUT_NAMES; records: the log in phase order.
std::vector<std::string> output_texts(const EstimationSettings& settings, const Evaluator& evaluator,
                                      const EstimationResult& result, const std::vector<EvaluationRecord>& records);

// The two best local searches (by their best fits, the first one on a tie): how far
// apart they ended, in objective and in the largest share of a bound's width. Empty
// (searches < 0) with fewer than two searches that found a fit.
struct SearchSpread {
    int best = -1, second = -1; // indexes in EstimationResult::searches
    double objective_gap = 0;   // second's objective - best's
    double distance = 0;        // max_j |theta_j - theta'_j| / (upper_j - lower_j)
    int farthest = -1;          // the parameter of that largest distance
};
SearchSpread search_spread(const EstimationSettings& settings, const EstimationResult& result);

// Writes and commits every output; throws an OutputError.
void write_outputs(int folder, const std::string& shown, const std::vector<std::string>& texts);
