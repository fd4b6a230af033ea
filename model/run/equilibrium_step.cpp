/*
 * Measures how far an iteration's raw update lies from the prices in force and forms the next
 * prices from the two. The functions keep no state, so their results depend on their arguments
 * alone. any_test_fails and all_tests_met are not opposites: both are false when one difference is
 * not finite and the others are within tolerance, which is how next_prices tells a broken update
 * from one still moving.
 */
#include "model/run/equilibrium_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Compares representations, not values: 0.0 and -0.0 differ here, while two NaNs with the same
// bits are equal, the reverse of ==.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

namespace {

// |u - p| beyond its tolerance; a difference that is not a finite number (a NaN, or
// an infinite update) is neither beyond its tolerance nor within it.
bool beyond(double updated, double in_force, double tolerance) {
    const double difference = std::fabs(updated - in_force);
    // With a tolerance of 21, a wage difference of exactly 21 is not beyond it, and all_tests_met
    // counts it as within.
    return std::isfinite(difference) && difference > tolerance;
}

} // namespace

bool any_test_fails(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances) {
    return beyond(updated.wage, in_force.wage, tolerances.wage) ||
           beyond(updated.interest_rate, in_force.interest_rate, tolerances.interest_rate) ||
           beyond(updated.tax_rate, in_force.tax_rate, tolerances.tax_rate);
}

bool all_tests_met(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances) {
    return std::fabs(updated.wage - in_force.wage) <= tolerances.wage &&
           std::fabs(updated.interest_rate - in_force.interest_rate) <= tolerances.interest_rate &&
           std::fabs(updated.tax_rate - in_force.tax_rate) <= tolerances.tax_rate;
}

bool are_numbers(const Prices& p) {
    return std::isfinite(p.wage) && std::isfinite(p.interest_rate) && std::isfinite(p.tax_rate);
}

bool same_bits(const Prices& a, const Prices& b) {
    return same_bits(a.wage, b.wage) && same_bits(a.interest_rate, b.interest_rate) &&
           same_bits(a.tax_rate, b.tax_rate);
}

bool admissible_prices(const Prices& p) {
    // The comparisons alone would refuse a NaN but let an infinite wage or interest rate through,
    // hence the finite tests.
    return std::isfinite(p.wage) && std::isfinite(p.interest_rate) && std::isfinite(p.tax_rate) && p.wage > 0.0 &&
           p.interest_rate > 0.0 && p.tax_rate >= 0.0 && p.tax_rate < 1.0;
}

ScaledResidual scaled_residual(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances) {
    return {(updated.wage - in_force.wage) / tolerances.wage,
            (updated.interest_rate - in_force.interest_rate) / tolerances.interest_rate,
            (updated.tax_rate - in_force.tax_rate) / tolerances.tax_rate};
}

double largest_scaled_difference(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances) {
    const ScaledResidual f = scaled_residual(updated, in_force, tolerances);
    const double w = std::fabs(f.wage), r = std::fabs(f.interest_rate), t = std::fabs(f.tax_rate);
    // Tested first because std::max compares with <, so whether a NaN survived would depend on its
    // position among the arguments.
    if (std::isnan(w) || std::isnan(r) || std::isnan(t)) return NAN;
    return std::max(std::max(w, r), t);
}

// p' = p + L*(u - p)
Prices damped_step(const Prices& used, const Prices& updated, double step) {
    if (step == 1.0) return updated;
    // With step 0.5, a wage of 21000 and an update of 21100 give 21050.
    return {used.wage + step * (updated.wage - used.wage),
            used.interest_rate + step * (updated.interest_rate - used.interest_rate),
            used.tax_rate + step * (updated.tax_rate - used.tax_rate)};
}
