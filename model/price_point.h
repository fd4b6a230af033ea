// One iteration of the equilibrium loop as the methods see it: the prices in
// force and their raw update; the convergence tests, the scaled residual by
// which the methods measure progress, and the damped step.
#pragma once

#include "model/constants.h"
#include "model/prices.h"

// The loop stops once |W2 - wage|, |R2 - interest rate| and |TAX2 - tax rate|
// are all within these, whatever the method.
constexpr double WAGE_TOLERANCE = 21.0;
constexpr double INTEREST_TOLERANCE = 0.001 * static_cast<double>(R_ORIGINAL); // 0.00021699999272823333
constexpr double TAX_TOLERANCE = 0.0001;

// The model's own start: wage 21000, interest rate 0.217 (single precision, widened), tax rate 0.
inline Prices model_start_prices() { return {21000.0, static_cast<double>(R_ORIGINAL), 0.0}; }

bool are_numbers(const Prices& prices);           // none of the three is a NaN
bool same_bits(const Prices& a, const Prices& b); // all three equal bit for bit

// Prices with which a run can be solved and simulated: finite, a positive wage
// and interest rate, a tax rate in [0, 1) (gross earnings are net earnings / (1 - tax rate)).
bool admissible_prices(const Prices& prices);

struct PricePoint {
    Prices prices;  // in force during the iteration
    Prices updated; // their raw update
};

// Strict tests; a comparison with a NaN is false.
bool any_test_fails(const PricePoint& point);
// Every difference within its tolerance; never true with a NaN.
bool all_tests_met(const PricePoint& point);

// (W2 - wage) / 21, (R2 - interest rate) / INTEREST_TOLERANCE, (TAX2 - tax rate) / 0.0001.
struct ScaledResidual {
    double wage, interest_rate, tax_rate;
};
ScaledResidual scaled_residual(const PricePoint& point);
// The largest of the three in absolute value, the largest scaled difference;
// NaN when a difference is not a number. At most 1 when the tests are met.
double largest_scaled_difference(const PricePoint& point);

// used + step*(updated - used) per price; step 1 is the update itself, since the
// damped form with 1 is not always bit-equal to it.
Prices damped_step(const Prices& used, const Prices& updated, double step);
