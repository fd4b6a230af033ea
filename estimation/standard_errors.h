// The sandwich covariance of a simulated-moments estimate,
//   V = (1 + 1/S) (G'WG)^-1 G'W Sigma W G (G'WG)^-1,
// G the Jacobian of the targeted moments in the free parameters, W the weights,
// Sigma the data moments' covariance and S the simulated people per observation;
// and with optimal weighting (W = c Sigma^-1) the J statistic of the
// over-identifying restrictions, objective / (1 + 1/S), chi-square with
// (targets - parameters) degrees of freedom.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "estimation/evaluation_record.h"

// The inverse of a symmetric matrix whose rows are of very different scales (shares
// and incomes), judged and inverted as its correlation form D^-1 M D^-1, D the root of
// its diagonal, so that the scale of a unit makes nothing singular. False when singular.
bool scaled_inverse(const Eigen::MatrixXd& m, Eigen::MatrixXd& inverse);

struct Sandwich {
    bool ok = false;       // false: G'WG is singular (a parameter that moves no targeted moment)
    Eigen::MatrixXd covariance;
    Eigen::VectorXd standard_errors;
};
Sandwich sandwich(const Eigen::MatrixXd& G, const Eigen::MatrixXd& W, const Eigen::MatrixXd& Sigma, double S);

// The Jacobian and the standard errors at one relative step.
struct StepErrors {
    double relative_step = 0;
    bool given = false;
    std::string problem;             // why not given
    bool jacobian_known = false;     // every point in range and a fit: G is the model's
    Eigen::MatrixXd jacobian;        // targets by parameters
    Eigen::MatrixXd covariance;      // V, when given
    std::vector<double> standard_errors;
    std::vector<EvaluationRecord> points; // per parameter its + then - point, as evaluated, without their choices
    std::vector<long> changed_people;     // per parameter: people whose choices differ between its two points; -1 unknown
};

struct JStatistic {
    bool ok = false; // false without degrees of freedom
    double value = 0, p_value = 0;
    double p_complement = 0; // 1 - p, computed as the distribution function itself (not by a subtraction)
    int degrees = 0;
};
JStatistic j_statistic(double objective, double S, int targets, int parameters);
