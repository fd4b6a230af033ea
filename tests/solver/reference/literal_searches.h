// The grid searches exactly as defined: ascending scans with a strict >, from
// INFEASIBLE_VALUE. The fast kernels must return these bits for every input.
#pragma once

#include "model/parameters.h"
#include "solver/search/joint_search.h"
#include "solver/payoffs.h"

// The calibrated period utility (risk aversion 1.5) and discount factor, widened.
inline const CrraUtility DEFAULT_UTILITY = crra_utility_of(Preferences{}.risk_aversion);
inline const double DEFAULT_DISCOUNT = static_cast<double>(Preferences{}.discount_factor);

// scale: consumption's in the utility, u(scale*c) (preferences.consumption_scale).
inline SearchResult literal_capital_search(double cash, int start, const double ev[CAP],
                                           const CrraUtility& utility = DEFAULT_UTILITY, double scale = 1.0) {
    SearchResult best{INFEASIBLE_VALUE, NO_CHOICE};
    for (int next = start; cash >= next && next <= CAP_MAX_TEST; next += 10000) {
        const int index = (next + 60000) / 10000;
        const double v = crra_utility(scale * (cash - next), utility) + ev[index];
        if (v > best.value) best = {v, index};
    }
    return best;
}

// cv[i] is the child value of transfer index i.
inline JointSearchResult literal_joint_search(double cash, const double ev[CAP], const double cv[CAP],
                                              const CrraUtility& utility = DEFAULT_UTILITY, double scale = 1.0) {
    JointSearchResult best{INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    for (int next = 0; cash >= next && next <= CAP_MAX_TEST; next += 10000)
        for (int t = 0; (cash - next) >= t && t <= CAP_MAX_TEST; t += 10000) {
            const int next_index = (next + 60000) / 10000, transfer_index = (t + 60000) / 10000;
            const double v = ev[next_index] + (cv[transfer_index] + crra_utility(scale * ((cash - next) - t), utility));
            if (v > best.value) best = {v, next_index, transfer_index};
        }
    return best;
}
