// The continuation's taste expectation where the next period's value is a
// taste shock's career decision between stored options:
//   ev[k] = sum over (s1, s2) of ((V(k, s1, s2)*beta)*pn[s1])*pi[s2], s2 innermost,
//   V(k, s1, s2) = career_decision(first[k], non_incorp[k], incorp[k], tn[s1], ti[s2]).value,
// or V = first[k] for a retiree who carried no business in. The next capitals
// run in vector lanes; each one's 49 terms are added in the order above, so
// every ev[k] has the bits of taste_expectation with that value.
#pragma once

#include "model/constants.h"
#include "model/storage.h"

struct DecisionColumns {
    double first[CAP];
    double non_incorp[CAP];
    double incorp[CAP];
    bool first_only = false; // no decision: the first option's value at every taste shock
};

// The columns of states[0..CAP-1] with the business options NON_INCORP_SLOT and incorp_slot.
DecisionColumns decision_columns(const StateOptions* states, int incorp_slot);
// The first option's column alone (the business columns are not read).
DecisionColumns first_option_column(const StateOptions* states);

void decision_expectation(const DecisionColumns& columns, const double tn[SHOCK], const double ti[SHOCK],
                          const double pn[SHOCK], const double pi[SHOCK], double beta, double ev[CAP]);
