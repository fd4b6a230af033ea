// The estimation's phases, each a numbered series of evaluations so that each
// can be run (and replayed) on its own:
//   covariance  optimal weighting only: the start point with seed offsets 1..n,
//               whose moments' covariance gives the weights
//   start       the start point
//   sobol       the multistart's exploration sample (with [multistart])
//   local K     the K-th local search: from the K-th best Sobol point, or from the start
//   polish      a pattern search from the best point of the local searches (polish.h)
//   covariance at estimate
//               the estimate with seed offsets 1..n, whose moments' covariance is the
//               standard errors' Sigma (optimal weighting, or covariance = "simulated")
//   jacobian    central differences at the estimate, two step sizes
//   profile     the objective along each parameter around the estimate (profiles.h)
#pragma once

#include <Eigen/Dense>
#include <array>
#include <string>
#include <vector>

#include "estimation/diagnostics.h"
#include "estimation/evaluator.h"
#include "estimation/local_search.h"
#include "estimation/polish.h"
#include "estimation/profiles.h"
#include "estimation/standard_errors.h"

struct EstimationResult {
    EvaluationRecord start;
    std::vector<SearchResult> searches;
    EvaluationRecord searched; // the first fit with the lowest objective of the local searches
    PolishResult polish;       // from searched
    EvaluationRecord estimate; // where the polish ended (searched without a polish)
    bool have_sigma = false;   // the data moments' covariance is known
    std::string no_sigma;      // why not
    bool sigma_simulated = false; // it comes from the runs at the estimate
    Eigen::MatrixXd sigma;
    // Optimal weighting: the inverse of a covariance from n runs of M targets is scaled by
    // (n - M - 2)/(n - 1), which takes out its bias; 1 otherwise.
    double weights_correction = 1;
    std::array<StepErrors, 2> steps;
    double agreement = 0; // the largest |se_1 - se_2| / max(se_1, se_2) over the parameters
    Diagnostics diagnostics;
    std::vector<ProfilePoint> profiles;
    // Optimal weighting: J at the estimate with the weights of the covariance there (those
    // a second step would use), or with the search's own under covariance = "start".
    JStatistic j;
    std::string j_weights; // "estimate" or "start"; empty without a J statistic
    std::string no_j;      // why there is none under optimal weighting
};

// Which phases a run makes; the phases before them come from the log. A cluster runs
// start, then the Sobol sample in chunks, then each local search apart, and gathers with
// finish, which makes the polish, the covariance runs at the estimate, the Jacobian and the
// profiles, and names every local search that did not end.
struct PhaseSelection {
    enum class Kind { all, start, sobol, local, finish };
    Kind kind = Kind::all;
    int chunk = 0, chunks = 1; // sobol: the points i with i % chunks == chunk
    int search = 0;            // local: the search, from 1
};

// Runs the phases selected; only with Kind::all or finish is the result complete.
// Throws EstimationFailure when no evaluation of the local searches is a fit.
EstimationResult run_estimation(const EstimationSettings& settings, Evaluator& evaluator,
                                const PhaseSelection& selection = PhaseSelection{});
// The number of local searches the estimation makes.
int local_search_count(const EstimationSettings& settings);

// The starting point: each free parameter's start.
std::vector<double> start_point(const EstimationSettings& settings);
// Sigma as the weights' target: S times the covariance of the targeted moments over
// the runs (divisor runs - 1), the sums in run order.
Eigen::MatrixXd moments_covariance(const std::vector<Target>& targets, const std::vector<EvaluationRecord>& runs,
                                   double S);
// The bias correction of the inverse of a covariance from runs runs of targets moments:
// E[inverse of the estimate] = (runs - 1)/(runs - targets - 2) times the inverse (a Wishart
// mean), so the inverse is scaled by (runs - targets - 2)/(runs - 1).
double inverse_bias_correction(int runs, int targets);
// G by central differences and its standard errors at one relative step, the
// evaluations numbered from first_sequence in the jacobian phase.
StepErrors step_errors(const EstimationSettings& settings, Evaluator& evaluator, const EvaluationRecord& estimate,
                       double relative_step, int first_sequence, bool have_sigma, const Eigen::MatrixXd& sigma,
                       const std::string& no_sigma);
