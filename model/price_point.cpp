/*
 * Works on a PricePoint, the prices in force paired with their raw update, and keeps no state of
 * its own. The two tests and the scaled residual look at the same three differences, so a wage
 * difference of exactly 21 passes its test and scales to 1.
 */
#include "model/price_point.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Compares bytes, not values: 0.0 and -0.0 differ here, while a NaN matches a NaN with the same
// bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

bool are_numbers(const Prices& p) { return !std::isnan(p.wage) && !std::isnan(p.interest_rate) && !std::isnan(p.tax_rate); }

bool same_bits(const Prices& a, const Prices& b) {
    return same_bits(a.wage, b.wage) && same_bits(a.interest_rate, b.interest_rate) && same_bits(a.tax_rate, b.tax_rate);
}

bool admissible_prices(const Prices& p) {
    return std::isfinite(p.wage) && std::isfinite(p.interest_rate) && std::isfinite(p.tax_rate) && p.wage > 0.0 &&
           p.interest_rate > 0.0 && p.tax_rate >= 0.0 && p.tax_rate < 1.0;
}

// Not the negation of all_tests_met: if one difference is NaN and the others are small, both
// return false.
bool any_test_fails(const PricePoint& point) {
    const Prices& u = point.updated;
    const Prices& p = point.prices;
    return std::fabs(u.wage - p.wage) > WAGE_TOLERANCE || std::fabs(u.interest_rate - p.interest_rate) > INTEREST_TOLERANCE ||
           std::fabs(u.tax_rate - p.tax_rate) > TAX_TOLERANCE;
}

bool all_tests_met(const PricePoint& point) {
    const Prices& u = point.updated;
    const Prices& p = point.prices;
    return std::fabs(u.wage - p.wage) <= WAGE_TOLERANCE &&
           std::fabs(u.interest_rate - p.interest_rate) <= INTEREST_TOLERANCE &&
           std::fabs(u.tax_rate - p.tax_rate) <= TAX_TOLERANCE;
}

double largest_scaled_difference(const PricePoint& point) {
    const ScaledResidual f = scaled_residual(point);
    const double w = std::fabs(f.wage), r = std::fabs(f.interest_rate), t = std::fabs(f.tax_rate);
    // std::max compares with <, which is false for a NaN, so without this check a NaN could be
    // dropped and a finite number returned.
    if (std::isnan(w) || std::isnan(r) || std::isnan(t)) return NAN;
    return std::max(std::max(w, r), t);
}

Prices damped_step(const Prices& used, const Prices& updated, double step) {
    if (step == 1.0) return updated;
    // For example, wage 21000 with update 21100 and step 0.5 gives 21050.
    return {used.wage + step * (updated.wage - used.wage),
            used.interest_rate + step * (updated.interest_rate - used.interest_rate),
            used.tax_rate + step * (updated.tax_rate - used.tax_rate)};
}

ScaledResidual scaled_residual(const PricePoint& point) {
    return {(point.updated.wage - point.prices.wage) / WAGE_TOLERANCE,
            (point.updated.interest_rate - point.prices.interest_rate) / INTEREST_TOLERANCE,
            (point.updated.tax_rate - point.prices.tax_rate) / TAX_TOLERANCE};
}
