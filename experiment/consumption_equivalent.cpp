/*
 * Converts between a consumption scale and the coordinate in which lifetime value is a straight
 * line. To find the scale that reaches a target, scale_on_line turns the known scale into x, moves
 * along the line and comes back through scale_at. NaN marks a target without a usable scale.
 */
#include "experiment/consumption_equivalent.h"

#include <cmath>
#include <limits>

#include "solver/payoffs.h"

double line_coordinate(double scale, const CrraUtility& u) {
    return u.logarithmic ? std::log(scale) : std::pow(scale, u.exponent);
}

double scale_at(double x, const CrraUtility& u) {
    if (u.logarithmic) return std::exp(x);
    // A power of a positive scale is positive, so no scale has an x of zero or below; NaN ends
    // here too.
    if (!(x > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return std::pow(x, 1.0 / u.exponent);
}

double line_slope(const ValueParts& p, const CrraUtility& u) {
    return u.logarithmic ? p.periods : p.utility + p.periods / u.exponent;
}

double held_value(const ValueParts& p, double scale, const CrraUtility& u) {
    if (u.logarithmic) return p.utility + std::log(scale) * p.periods + p.taste + p.constant;
    const double factor = std::pow(scale, u.exponent);
    return factor * p.utility + crra_utility(scale, u) * p.periods + p.taste + p.constant;
}

double scale_on_line(const ValueParts& parts, double at, double value, double target, const CrraUtility& u) {
    // Returning early avoids the rounding of a round trip through log or pow, and a division of 0
    // by a zero slope.
    if (target == value) return at;
    // In the logarithmic case with at = 1, value 10, target 12 and 20 periods, x = 0 + 2/20 = 0.1
    // and the scale is exp(0.1), about 1.105.
    const double x = line_coordinate(at, u) + (target - value) / line_slope(parts, u);
    const double s = scale_at(x, u);
    return std::isfinite(s) && s > 0.0 ? s : std::numeric_limits<double>::quiet_NaN();
}
