// The constants of the argument that the screened searches return the
// literal first maximiser, value and index, bit for bit, for every risk
// aversion sigma > 0: docs/exact_searches.md states each claim with its tag
// ([exact:margin], [exact:window], ...), its constants, the code that relies
// on it and the tests that check it. Every code site that relies on a claim
// cites its tag. In short: a candidate's value is bounded by a cheap estimate
// plus a margin above the estimate's and the roundings' errors; only
// candidates whose bound reaches the best lower bound are evaluated exactly,
// in ascending order with a strict >; a hinted window is grown until the
// continuation's slope bounds show every candidate outside it to lose.
#pragma once

#include <cmath>
#include <cstdint>

namespace screening {

// A build with HOUSEHOLD_LITERAL_SEARCHES evaluates every candidate with pow:
// nothing then rests on the error bounds of pow, log or the estimates.
#ifdef HOUSEHOLD_LITERAL_SEARCHES
constexpr bool USE_BOUNDS = false;
#else
constexpr bool USE_BOUNDS = true;
#endif

// The default's exact utilities without pow [exact:root-shortcut]; off with HOUSEHOLD_POW_FOR_EVERY_ROOT.
#if defined(HOUSEHOLD_LITERAL_SEARCHES) || defined(HOUSEHOLD_POW_FOR_EVERY_ROOT)
constexpr bool CERTIFY_ROOTS = false;
#else
constexpr bool CERTIFY_ROOTS = true;
#endif
constexpr double POW_ULP_ERROR = 0.54; // glibc's pow, [exact:root-shortcut]
constexpr double ROOT_CERTIFY_SPREAD = 3 * 0x1p-52;

// Where a bound is used at all [exact:safety]; the joint search's slots [exact:slots].
constexpr double NEVER_WINS = -1e300;
constexpr double ENTRY_LIMIT = 1e290;
constexpr double SCREENED_CASH_LIMIT = 1e15;
static_assert(SCREENED_CASH_LIMIT < 0x1p52, "the joint search's slots need exact consumption amounts");
constexpr double SHARED_MARGIN_CONSUMPTION = 1000.0;
constexpr double MIN_SCREENED_CONSUMPTION = 1e-30;
constexpr double MAX_SCREENED_CONSUMPTION = 1e30;
// The margins [exact:margin].
constexpr double MARGIN_PER_ROOT = 0x1p-16;
constexpr double MARGIN_PER_MAGNITUDE = 0x1p-47;

enum class EntryKind { bounded, never_wins, unbounded };

inline EntryKind entry_kind(double e) {
    if (std::isnan(e) || e == -INFINITY) return EntryKind::never_wins;
    if (!(std::fabs(e) <= ENTRY_LIMIT)) return EntryKind::unbounded;
    return EntryKind::bounded;
}

// The margin's constant part for continuation magnitudes up to largest and the
// utility's constant K (2 at the default risk aversion).
inline double magnitude_slack(double largest, double constant) {
    return MARGIN_PER_MAGNITUDE * (largest + 2.0 * std::fabs(constant));
}

inline bool screenable(double c) { return c >= MIN_SCREENED_CONSUMPTION && c <= MAX_SCREENED_CONSUMPTION; }

} // namespace screening

// Work done by the searches, for benchmarks: candidates screened by a bound,
// exact utility evaluations, and those of them that called pow (or log).
struct SearchCounts {
    std::uint64_t searches = 0;
    std::uint64_t screened = 0;
    std::uint64_t exact = 0;
    std::uint64_t powers = 0;
};
