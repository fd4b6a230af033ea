// The saving search of every stage: the next capital that maximises the
// utility of what is consumed plus the continuation value, first maximiser
// winning. A continuation vector is prepared once and serves all the searches
// of its cell, period and career.
#pragma once

#include "solver/career_options.h"
#include "solver/payoffs.h"

struct Continuation {
    double ev[CAP];
};

// Fills the continuation from value_at(c, s1, s2), the next period's value at
// next capital c and taste shocks (s1, s2), discounted by beta.
template <typename ValueAt>
void prepare_continuation(ValueAt&& value_at, const ShockProcesses& sp, double beta, Continuation& out) {
    taste_expectation(value_at, sp.consump_n_prob, sp.consump_i_prob, beta, out.ev);
}

// Next capital from the amount start (0, or CAP_MIN at school) upwards.
inline SavingChoice search_saving(double cash, int start, const Continuation& continuation) {
    const SearchResult found = capital_search(cash, start, continuation.ev);
    return {found.value, found.choice, NO_CHOICE};
}
