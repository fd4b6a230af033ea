// The period utility's constants for a risk aversion sigma > 0, built once per
// run: u(c) = (c^(1 - sigma) - 1)/(1 - sigma), and at sigma = 1 its limit log(c)
// (solver/payoffs.h evaluates it). The exponent 1 - sigma is formed in single
// precision and widened, like every parameter that meets a double: -0.5 at sigma = 1.5.
#pragma once

#include <cmath>

struct CrraUtility {
    float risk_aversion; // sigma
    double exponent;     // e = 1 - sigma; below 1, since sigma > 0
    bool logarithmic;    // sigma == 1, the only sigma whose exponent is 0
};

constexpr CrraUtility crra_utility_of(float risk_aversion) {
    const double exponent = static_cast<double>(1.0f - risk_aversion);
    return {risk_aversion, exponent, exponent == 0.0};
}

// Consumption scaled by s in the utility: u(s*c) = s^(1 - sigma)*u(c) + u(s), and at
// sigma = 1 log(c) + log(s), so the scaled period utility is the utility times
// `factor` plus `shift`. The searches use this form (solver/saving_search.h) so that
// their exact kernels stay as they are; at s = 1 (not active) none of it is applied.
struct ConsumptionScale {
    bool active;   // s != 1
    double factor; // s^(1 - sigma): pow(s, e), 1 at sigma = 1
    double shift;  // u(s): (s^(1 - sigma) - 1)/(1 - sigma), log(s) at sigma = 1
};

inline ConsumptionScale consumption_scale_of(double s, const CrraUtility& utility) {
    if (utility.logarithmic) return {s != 1.0, 1.0, std::log(s)};
    const double factor = std::pow(s, utility.exponent);
    return {s != 1.0, factor, (factor - 1.0) / utility.exponent};
}
