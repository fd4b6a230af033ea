// What a reader of an estimate needs beside it, from the runs already made: at each
// step the rank and condition of G'WG, the sensitivity of the estimates to the moments
//   Lambda = -(G'WG)^-1 G'W          (Andrews, Gentzkow and Shapiro 2017)
// (the change of the estimate per unit of a moment condition g = m(theta) - m^), also
// times each moment's standard error, how much of each parameter's information each
// moment carries, and the people whose choices a derivative's two points change; and
// the checks that say when the standard errors cannot be taken as they stand.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <string>
#include <vector>

#include "estimation/estimation_file.h"
#include "estimation/standard_errors.h"

struct StepDiagnostics {
    bool known = false;      // the Jacobian at this step is the model's (StepErrors::jacobian_known)
    int rank = 0;            // of G'WG, judged in correlation form as its inverse is
    double condition = 0;    // of G'WG in correlation form; infinite when singular
    bool have_sensitivity = false;   // G'WG invertible
    Eigen::MatrixXd sensitivity;     // Lambda, parameters by targets
    Eigen::MatrixXd scaled;          // Lambda_jk * sigma_k; NaN where the moment's standard error is unknown
    // Target k's share of parameter j's information, G_kj^2 W_kk / sum_l G_lj^2 W_ll (the
    // weights' diagonal: under diagonal weighting exactly the parts of (G'WG)_jj); NaN for a zero column.
    Eigen::MatrixXd shares;          // targets by parameters
    Eigen::MatrixXd correlation;     // of V, when the standard errors are given
};

// One check: its value against its bound. Those that give status 2 when beyond
// (gives_status) are the steps' disagreement, a parameter on one moment and a zero row.
struct Check {
    std::string check;
    int step = 0;            // 1 or 2; 0 for both
    std::string parameter, moment;
    double value = 0, bound = 0;
    bool beyond = false;
    bool gives_status = false;
    int parameter_index = -1, target_index = -1; // of the parameter and the target it names
};

struct Diagnostics {
    std::array<StepDiagnostics, 2> steps;
    std::vector<Check> checks;
    std::vector<std::string> lines; // what is beyond its bound, in words, one line each
    int flagged() const;            // the checks beyond their bound that give status 2
};

// sigma: the sandwich's Sigma when have_sigma; simulated: it comes from runs at the
// estimate (then each stated standard error is compared with it).
Diagnostics diagnose(const EstimationSettings& settings, const std::array<StepErrors, 2>& steps,
                     const Eigen::MatrixXd& weights, bool have_sigma, const Eigen::MatrixXd& sigma, bool simulated);
