// The step of the equilibrium loop from one iteration to the next: the
// convergence tests, which compare an iteration's raw update with the prices
// in force during it, and the prices in force for the next iteration.
#pragma once

#include <vector>

#include "model/model.h"
#include "model/prices.h"
#include "model/run/run_record.h"
#include "model/run/run_settings.h"

// The loop starts from the model's start (the report's W2, R2, TAX2 before the
// first iteration) and these prices in force before it. With the calibrated start
// every test fails against them; since a start and tolerances given as parameters
// need not, the loop makes its first iteration whatever the tests say
// (solve_equilibrium): a run always solves the model.
constexpr Prices PRICES_BEFORE_THE_LOOP{0.0, 0.0, 1.0};

// Some difference beyond its tolerance. The tests are strict, and a difference
// that is not a number compares false, so a NaN also ends the loop.
bool any_test_fails(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances);
// Every difference within its tolerance; never true with a NaN.
bool all_tests_met(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances);
bool are_numbers(const Prices& prices);

// The prices in force for the next iteration, from the latest update and the
// iterations made so far (none before the first, which takes the starting update
// as it is). Damping L < 1 moves each price to used + L*(updated - used); L = 1
// is the update itself, which the damped form is not always bit for bit.
Prices prices_in_force(const Prices& updated, const std::vector<IterationRecord>& path, const RunSettings& settings);
