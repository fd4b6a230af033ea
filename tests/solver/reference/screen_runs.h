// The run a capital search screens, made the way the search makes it, for the
// tests of the register windows against the general screen.
#pragma once

#include "solver/search/candidate_screening.h"
#include "solver/search/capital_search.h"

// Grid amounts readable past the grid's end, as the searches' own are.
struct ScreenAmounts {
    double of[SCREENED_SLOTS];
    ScreenAmounts() {
        for (int j = 0; j < SCREENED_SLOTS; ++j) of[j] = capital_level(j);
    }
};
inline const ScreenAmounts& screen_amounts() {
    static const ScreenAmounts amounts;
    return amounts;
}

// The run of a search from first (0 or ZERO_CAPITAL_INDEX) without a flat
// prefix: false where nothing is affordable or the cash is past the screened range.
inline bool make_run(double cash, int first, const PreparedContinuation& p, ScreenRun& run) {
    const double* amount = screen_amounts().of;
    int last = first - 1;
    while (last + 1 < CAP && cash >= amount[last + 1]) ++last;
    if (last < first || !(cash <= p.utility.screened_cash_limit)) return false;
    run = ScreenRun{cash, amount + first, p.bound + first, last - first + 1, p.slack, true, &p.utility};
    run.rise_after = p.rise_after + first;
    run.fall_before = p.fall_before[first == 0 ? 0 : 1] + first;
    run.value = p.value + first;
    return true;
}
