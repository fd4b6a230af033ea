// The capital search of every Bellman stage, fast and exact: for every input
// it returns the bits of the literal scan (next = start, start + 10000, ...
// while cash >= next and next <= 609999; v = crra_utility(cash - next) +
// ev[index]; strict >, from INFEASIBLE_VALUE) by screening the candidates with
// bounds and evaluating pow only where a bound reaches the best value. Why it
// is exact: docs/exact_searches.md.
#pragma once

#include "model/constants.h"
#include "solver/search/kernel_path.h"
#include "solver/payoffs.h"
#include "solver/search/search_screening.h"
#include "solver/search/utility_estimates.h"

// Candidate slots of the screening loops: CAP and three more, so that
// four-wide loads from any first index stay inside, in whole four-wide blocks.
constexpr int SCREENED_SLOTS = (CAP + 3 + 3) / 4 * 4;
static_assert(SCREENED_SLOTS >= CAP + 3 && SCREENED_SLOTS % 4 == 0, "four-wide loads past the grid's end");
static_assert(CAP_STEP * ZERO_CAPITAL_INDEX + CAP_MIN == 0.0, "ZERO_CAPITAL_INDEX is the grid's zero capital");

// One continuation vector, made ready for the many searches that share it
// (every capital level and shock of one option in one cell).
struct PreparedContinuation {
    alignas(32) double bound[SCREENED_SLOTS]; // ev + K for the bounds; NEVER_WINS where it cannot win, and padding
    alignas(32) double value[SCREENED_SLOTS]; // ev as given (the exact candidates read these), padded with 0
    // Per index j, bounds of the slopes of ev per grid step: at most rise_after[j]
    // towards any later index, at least fall_before[f][j] from any earlier one
    // from the first index 0 (f = 0) or ZERO_CAPITAL_INDEX (f = 1).
    double rise_after[CAP];
    double fall_before[2][CAP];
    double slack;      // the margin's constant part
    bool literal_only; // an entry the bounds do not cover: every candidate is exact
    bool avx2;         // capital_search and capital_searches run the AVX2 path (the fastest, decided once)
    SearchUtility utility;
    // With utility.flat_tables: the literal scan's state after the candidates
    // first..j when all of them are in the flat region (v = fl(K + ev[j])),
    // from the first index 0 (f = 0) or ZERO_CAPITAL_INDEX (f = 1).
    SearchResult flat_best[2][CAP];
};

void prepare_continuation(const double ev[CAP], const CrraUtility& utility, PreparedContinuation& prepared);
void prepare_continuation_on(KernelPath path, const double ev[CAP], const CrraUtility& utility,
                             PreparedContinuation& prepared);

// start is a grid amount: 0 in the working and retirement ages, CAP_MIN at school.
// hint is a grid index near the expected choice, such as the same shock's
// choice at the capital level below (which keeps the searches of one level
// independent of each other); it only changes how much is screened. Without a
// hint (NO_CHOICE) every candidate is screened. The hint narrows the
// screening for the starts 0 and CAP_MIN, whose slope bounds are prepared.
SearchResult capital_search(double cash, int start, const PreparedContinuation& ev, int hint = NO_CHOICE);

// n searches with one continuation (the income shocks of one option), each
// with its hint; the same results as one search at a time, found faster.
void capital_searches(const double cash[], int n, int start, const PreparedContinuation& ev, const int hint[],
                      SearchResult found[]);

// The same search on a chosen path, and with its work counted (for tests and benchmarks).
SearchResult capital_search_on(KernelPath path, double cash, int start, const PreparedContinuation& ev,
                               int hint = NO_CHOICE);
void capital_searches_on(KernelPath path, const double cash[], int n, int start, const PreparedContinuation& ev,
                         const int hint[], SearchResult found[]);
SearchResult capital_search_counted(KernelPath path, double cash, int start, const PreparedContinuation& ev,
                                    SearchCounts& counts, int hint = NO_CHOICE);
