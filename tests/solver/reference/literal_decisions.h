// The career decision and the continuation's expectation over it, written out
// from the rule, not through career_decision: the worker only where it beats both
// businesses strictly; otherwise NON_INCORP where its value reaches INCORP's, so
// that a tie between worker and a business goes to the business and a tie between
// the businesses to NON_INCORP; otherwise INCORP. A NaN makes each comparison
// false.
#pragma once

#include "model/constants.h"
#include "model/storage.h"
#include "solver/payoffs.h"

inline double literal_career_value(double worker, double non_incorp, double incorp, double tn, double ti) {
    const double with_n = tn + non_incorp;
    const double with_i = ti + incorp;
    const bool worker_beats_both = worker > with_n && worker > with_i;
    if (worker_beats_both) return worker;
    const bool non_incorp_reaches_incorp = with_n >= with_i;
    return non_incorp_reaches_incorp ? with_n : with_i;
}

// ev[k] = sum over (s1, s2), s2 innermost, of ((V*beta)*pn[s1])*pi[s2] with V the
// decision at (k, s1, s2) between the first option and the business options of
// the slots NON_INCORP_SLOT and incorp_slot; first_only: V is the first option's value.
inline void literal_decision_expectation(const StateOptions* states, int incorp_slot, bool first_only,
                                         const double tn[SHOCK], const double ti[SHOCK], const double pn[SHOCK],
                                         const double pi[SHOCK], double beta, double ev[CAP]) {
    for (int k = 0; k < CAP; ++k) {
        const StateOptions& o = states[k];
        double sum = 0.0;
        for (int s1 = 0; s1 < SHOCK; ++s1)
            for (int s2 = 0; s2 < SHOCK; ++s2) {
                const double v = first_only ? o.value[FIRST_SLOT]
                                            : literal_career_value(o.value[FIRST_SLOT], o.value[NON_INCORP_SLOT],
                                                                   o.value[incorp_slot], tn[s1], ti[s2]);
                sum = sum + ((v * beta) * pn[s1]) * pi[s2];
            }
        ev[k] = sum;
    }
}
