// The capital search of every Bellman stage, fast and exact: for every input
// it returns the bits of the literal scan (next = start, start + 10000, ...
// while cash >= next and next <= 609999; v = crra_utility(cash - next) +
// ev[index]; strict >, from INFEASIBLE_VALUE) by screening the candidates with
// bounds and evaluating pow only where a bound reaches the best value.
#pragma once

#include "model/constants.h"
#include "solver/payoffs.h"
#include "solver/search_screening.h"

// Candidate slots of the screening loops: CAP rounded up so that four-wide
// loads from any first index stay inside.
constexpr int SCREENED_SLOTS = 72;

// One continuation vector, made ready for the many searches that share it
// (every capital level and shock of one option in one cell).
struct PreparedContinuation {
    alignas(32) double bound[SCREENED_SLOTS]; // ev + 2 for the bounds; NEVER_WINS where it cannot win, and padding
    double value[CAP];                        // ev as given: the exact candidates read these
    double slack;                             // the margin's constant part
    bool literal_only;                        // an entry the bounds do not cover: every candidate is exact
};

void prepare_continuation(const double ev[CAP], PreparedContinuation& prepared);

// start is a grid amount: 0 in the working and retirement ages, CAP_MIN at school.
SearchResult capital_search(double cash, int start, const PreparedContinuation& ev);

// The same search on a chosen path, and with its work counted (for tests and benchmarks).
SearchResult capital_search_on(KernelPath path, double cash, int start, const PreparedContinuation& ev);
SearchResult capital_search_counted(KernelPath path, double cash, int start, const PreparedContinuation& ev,
                                    SearchCounts& counts);
