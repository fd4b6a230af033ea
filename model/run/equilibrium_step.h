// The step of the equilibrium loop from one iteration to the next: the
// convergence tests, which compare an iteration's raw update with the prices
// in force during it, and the prices in force for the next iteration.
#pragma once

#include <vector>

#include "model/constants.h"
#include "model/prices.h"
#include "model/run/run_record.h"
#include "model/run/run_settings.h"

// The update the loop starts from (the report's W2, R2, TAX2 before the first
// iteration), and prices in force before the loop that fail every test against it,
// so that at least one iteration runs.
constexpr Prices STARTING_UPDATE{START_WAGE, START_INTEREST_RATE, START_TAX_RATE};
constexpr Prices PRICES_BEFORE_THE_LOOP{0.0, 0.0, 1.0};

// Some difference beyond its tolerance. The tests are strict, and a difference
// that is not a number compares false, so a NaN also ends the loop.
bool any_test_fails(const Prices& updated, const Prices& in_force);
// Every difference within its tolerance; never true with a NaN.
bool all_tests_met(const Prices& updated, const Prices& in_force);
bool are_numbers(const Prices& prices);

// The prices in force for the next iteration, from the latest update and the
// iterations made so far (none before the first, which takes the starting update
// as it is). Damping L < 1 moves each price to used + L*(updated - used); L = 1
// is the update itself, which the damped form is not always bit for bit.
Prices prices_in_force(const Prices& updated, const std::vector<IterationRecord>& path, const RunSettings& settings);
