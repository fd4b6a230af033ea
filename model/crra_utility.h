// The period utility's constants for a risk aversion sigma > 0, built once per
// run: u(c) = (c^(1 - sigma) - 1)/(1 - sigma), and at sigma = 1 its limit log(c)
// (solver/payoffs.h evaluates it). The exponent 1 - sigma is formed in single
// precision and widened, like every parameter that meets a double: -0.5 at sigma = 1.5.
#pragma once

struct CrraUtility {
    float risk_aversion; // sigma
    double exponent;     // e = 1 - sigma; below 1, since sigma > 0
    bool logarithmic;    // sigma == 1, the only sigma whose exponent is 0
};

constexpr CrraUtility crra_utility_of(float risk_aversion) {
    const double exponent = static_cast<double>(1.0f - risk_aversion);
    return {risk_aversion, exponent, exponent == 0.0};
}
