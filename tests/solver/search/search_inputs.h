// Continuations shaped like a solved model's, for the search tests and benchmarks:
// a saver with a fixed income solved backwards for a few periods with the
// literal search, so the vector is increasing and concave where affordable,
// -9999 (discounted) where a debt cannot be repaid, and NaN or -infinity where
// the last period consumed a negative or zero amount.
#pragma once

#include <vector>

#include "model/constants.h"
#include "solver/payoffs.h"
#include "tests/solver/reference/literal_searches.h"

inline double cash_at(int k, double income, double r) { return income + capital_level(k) * (1.0 + r); }

// beta * V of the first of `periods` periods left, V of the last being crra_utility(cash).
inline std::vector<double> solved_continuation(double income, double r, int periods, double beta = 0.8149999976158142,
                                               const CrraUtility& utility = DEFAULT_UTILITY) {
    std::vector<double> value(CAP), ev(CAP);
    for (int k = 0; k < CAP; ++k) value[k] = crra_utility(cash_at(k, income, r), utility);
    for (int p = 1; p < periods; ++p) {
        for (int k = 0; k < CAP; ++k) ev[k] = value[k] * beta;
        for (int k = 0; k < CAP; ++k)
            value[k] = literal_capital_search(cash_at(k, income, r), 0, ev.data(), utility).value;
    }
    for (int k = 0; k < CAP; ++k) ev[k] = value[k] * beta;
    return ev;
}

// Cash on hand of every capital level for seven incomes around `income`, as a stage meets them.
inline std::vector<double> stage_cash(double income, double r) {
    std::vector<double> cash;
    for (int k = 0; k < CAP; ++k)
        for (int s = 0; s < SHOCK; ++s) cash.push_back(cash_at(k, income * (0.4 + 0.2 * s), r));
    return cash;
}
