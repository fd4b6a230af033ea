// Screening of the exact grid searches. A candidate's value is
//   v = fl(u + e),  u = fl(p - 1) / -0.5,  p = pow(c, -0.5),
// e being the continuation part (in the joint search v = fl(ev + fl(cv + u)),
// which the same bound covers with e = ev + cv). A cheap estimate y of c^-0.5
// gives
//   t = fl(fl(e + 2) - 2y)
// with |v - t| <= margin, so t + margin is an upper and t - margin a lower
// bound of v. The exact search then evaluates pow only for candidates whose
// upper bound reaches the best lower bound of all candidates (the bar): every
// maximiser is among them, and scanning them in ascending order with a strict
// > from INFEASIBLE_VALUE gives the literal first maximiser, value and index.
//
// Why the margin holds, writing p* for the real c^-0.5 and eps = 2^-53:
//  - y: |y - p*| <= 2^-19 p*. The portable path takes 1/sqrt(c) in double
//    (error about 2 eps). The AVX2 path takes the single-precision rsqrt of
//    float(c), documented to relative error 1.5 * 2^-12, plus one Newton step
//    in double, whose exact result has relative error 1.5 d^2 + 0.5 d^3 for a
//    starting error d; even d = 2^-10 leaves 1.5 * 2^-20 < 2^-19.
//  - p: libm's pow is within a few ulp; assumed |p - p*| <= 2^-40 p*.
//  - so |2p - 2y| <= (2^-18 + 2^-39) p* <= 2^-17 y (p* <= y (1 + 2^-18));
//  - every other rounding (p - 1, u + e, e + 2, the bound's own arithmetic)
//    is at most eps times a magnitude below 2 + 3y + |e|, and
//    2^-47 (|e| + 4) + 2^-17 y exceeds the sum of them many times over.
// The margin is 2^-16 Y + 2^-47 (E + 4), E the largest |e| of the
// continuation and Y at least the y of every candidate it covers (the root of
// their smallest consumption, with 2^-17 to spare): at least twice what the
// argument needs. Its size only changes how many exact evaluations happen,
// never a result. All candidates share one margin, except the last, which may
// consume almost nothing (a huge y) and is bounded with its own. How a search
// near a hint shows that the candidates it does not screen lose is told in
// solver/candidate_screening.cpp.
//
// Safety: a bound is used only where it is known to be finite: cash at most
// SCREENED_CASH_LIMIT, every shared candidate consuming at least
// SHARED_MARGIN_CONSUMPTION, the last within [MIN_SCREENED_CONSUMPTION,
// MAX_SCREENED_CONSUMPTION] (so c is normal in single precision and y is
// finite), and every continuation entry finite with |e| <= ENTRY_LIMIT. A last
// candidate outside (zero, negative zero, tiny) is evaluated exactly, and so is
// every candidate of a larger cash. Continuation entries that are NaN or
// -infinity can never win (the value is NaN or -infinity) and enter the bounds
// as NEVER_WINS, so they are skipped; +infinity or larger magnitudes make a
// continuation unscreenable and its searches evaluate every candidate exactly.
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

constexpr double NEVER_WINS = -1e300;
constexpr double ENTRY_LIMIT = 1e290;
constexpr double SCREENED_CASH_LIMIT = 1e15;
static_assert(SCREENED_CASH_LIMIT < 0x1p52, "the joint search's slots need exact consumption amounts");
constexpr double SHARED_MARGIN_CONSUMPTION = 1000.0;
constexpr double MIN_SCREENED_CONSUMPTION = 1e-30;
constexpr double MAX_SCREENED_CONSUMPTION = 1e30;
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
