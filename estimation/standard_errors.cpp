/*
 * Computes the covariance, standard errors and J statistic with Eigen and Boost. A case that
 * cannot be computed is reported by a false flag, not an exception: ok is set last, after the
 * other members are filled.
 */
#include "estimation/standard_errors.h"

#include <boost/math/distributions/chi_squared.hpp>

bool scaled_inverse(const Eigen::MatrixXd& m, Eigen::MatrixXd& inverse) {
    const Eigen::VectorXd diagonal = m.diagonal();
    // The roots of the diagonal are divided by next. A NaN passes the first test, since its
    // comparison is false, and is caught by allFinite.
    if ((diagonal.array() <= 0).any() || !diagonal.allFinite()) return false;
    const Eigen::VectorXd unscale = diagonal.cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd correlation = unscale.asDiagonal() * m * unscale.asDiagonal();
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(correlation);
    if (!lu.isInvertible()) return false;
    // With M = D C D the inverse is D^-1 C^-1 D^-1, so the same scaling is applied on both sides
    // again.
    inverse = unscale.asDiagonal() * lu.inverse() * unscale.asDiagonal();
    return true;
}

Sandwich sandwich(const Eigen::MatrixXd& G, const Eigen::MatrixXd& W, const Eigen::MatrixXd& Sigma, double S) {
    Sandwich result;
    const Eigen::MatrixXd bread = G.transpose() * W * G;
    Eigen::MatrixXd inverse;
    if (!scaled_inverse(bread, inverse)) return result;
    const Eigen::MatrixXd meat = G.transpose() * W * Sigma * W * G;
    result.covariance = (1.0 + 1.0 / S) * (inverse * meat * inverse);
    // Rounding can leave a variance slightly below zero; it is cut to 0 so that the root is not
    // NaN.
    result.standard_errors = result.covariance.diagonal().cwiseMax(0.0).cwiseSqrt();
    result.ok = true;
    return result;
}

JStatistic j_statistic(double objective, double S, int targets, int parameters) {
    JStatistic j;
    j.degrees = targets - parameters;
    // Ten targets and ten parameters leave 0 degrees, for which the distribution is not defined.
    if (j.degrees <= 0) return j;
    j.value = objective / (1.0 + 1.0 / S);
    const boost::math::chi_squared chi_squared(j.degrees);
    // The complement gives the upper tail directly, which keeps a tiny p-value's digits.
    j.p_value = boost::math::cdf(boost::math::complement(chi_squared, j.value));
    j.p_complement = boost::math::cdf(chi_squared, j.value);
    j.ok = true;
    return j;
}
