/*
 * Gathers the option values scattered through the stored states into flat columns, one entry per
 * capital, then sweeps whole columns once per taste shock pair. Keeping the capital loop innermost
 * lets neighbouring capitals share a vector, while each sum still receives its terms in the order
 * the header fixes.
 */
#include "solver/decision_expectation.h"

#include "solver/payoffs.h"

DecisionColumns decision_columns(const StateOptions* states, int incorp_slot) {
    DecisionColumns columns;
    for (int k = 0; k < CAP; ++k) {
        columns.first[k] = states[k].value[FIRST_SLOT];
        columns.non_incorp[k] = states[k].value[NON_INCORP_SLOT];
        columns.incorp[k] = states[k].value[incorp_slot];
    }
    return columns;
}

// The business columns stay uninitialised here, so first_only must be set with them: it is what
// steers decision_expectation to the loop that does not touch them.
DecisionColumns first_option_column(const StateOptions* states) {
    DecisionColumns columns;
    for (int k = 0; k < CAP; ++k) columns.first[k] = states[k].value[FIRST_SLOT];
    columns.first_only = true;
    return columns;
}

namespace {

// One term ((V*beta)*pn)*pi added to each capital's sum.
template <bool FirstOnly>
void add_terms(const DecisionColumns& v, double tn, double ti, double pn, double pi, double beta, double sum[CAP]) {
    for (int k = 0; k < CAP; ++k) {
        const double value =
            FirstOnly ? v.first[k] : career_decision(v.first[k], v.non_incorp[k], v.incorp[k], tn, ti).value;
        // The grouping is part of the result: folding beta, pn and pi into one weight first would
        // round differently and change the bits.
        sum[k] = sum[k] + ((value * beta) * pn) * pi;
    }
}

} // namespace

// Eight lanes with AVX-512 where the CPU has it, four with AVX2, SSE2 pairs otherwise.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void decision_expectation(const DecisionColumns& columns, const double tn[SHOCK], const double ti[SHOCK],
                          const double pn[SHOCK], const double pi[SHOCK], double beta, double ev[CAP]) {
    for (int k = 0; k < CAP; ++k) ev[k] = 0.0;
    for (int s1 = 0; s1 < SHOCK; ++s1)
        for (int s2 = 0; s2 < SHOCK; ++s2) {
            if (columns.first_only)
                add_terms<true>(columns, tn[s1], ti[s2], pn[s1], pi[s2], beta, ev);
            else
                add_terms<false>(columns, tn[s1], ti[s2], pn[s1], pi[s2], beta, ev);
        }
}
