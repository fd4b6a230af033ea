// One step of the equilibrium loop as its methods see it: the convergence
// tests, which compare an iteration's raw update with the prices in force
// during it, the scaled residual by which the methods measure progress, and
// the damped step from one iteration's prices to the next. The tolerances are
// the run's own (the parameters equilibrium.*_tolerance, Model::tolerances).
#pragma once

#include "model/model.h"
#include "model/prices.h"

// Some difference beyond its tolerance. The tests are strict, and a comparison
// with a NaN is false: a difference that is not a number is neither beyond its
// tolerance nor within it, and nor is an infinite one (an update that overflowed
// has stopped being a number as much as a NaN has).
bool any_test_fails(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances);
// Every difference within its tolerance; never true with a NaN.
bool all_tests_met(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances);
bool are_numbers(const Prices& prices);           // all three finite: none is a NaN or infinite
bool same_bits(const Prices& a, const Prices& b); // all three equal bit for bit

// Prices with which a run can be solved and simulated: finite, a positive wage
// and interest rate, a tax rate in [0, 1) (gross earnings are net earnings / (1 - tax rate)).
bool admissible_prices(const Prices& prices);

// (W2 - wage) / wage tolerance, (R2 - interest rate) / interest tolerance, (TAX2 - tax rate) / tax tolerance.
struct ScaledResidual {
    double wage, interest_rate, tax_rate;
};
ScaledResidual scaled_residual(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances);
// The largest of the three in absolute value, the largest scaled difference;
// NaN when a difference is not a number. At most 1 when the tests are met.
double largest_scaled_difference(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances);

// used + step*(updated - used) per price; step 1 is the update itself, since the
// damped form with 1 is not always bit-equal to it.
Prices damped_step(const Prices& used, const Prices& updated, double step);
