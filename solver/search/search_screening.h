// Why the screened searches return the literal first maximiser, value and
// index, bit for bit, for every risk aversion sigma > 0. The algorithm files
// (capital_search, joint_search, candidate_screening, utility_estimates) point
// here; the constants below are the ones the argument names.
//
// 1. What is computed. With e = 1 - sigma (a float widened), a candidate
// consuming c has the utility u = fl(fl(P - 1) / e), P = pow(c, e), or
// u = LOG(c) = log(c) at sigma = 1, and the value
//   v = fl(u + E)                 (capital search, E = ev[index]),
//   v = fl(ev + fl(cv + u))       (joint search, E = ev + cv).
// Real numbers are written plainly, eps = 2^-53.
//
// 2. The one assumption about the math library: where the exact result is a
// normal number, |P - c^e| <= 2^-40 c^e and |LOG(c) - log c| <= 2^-40 |log c|;
// where c^e is below 2^-1022, P is at most 2^-1022 (LIBM_ERROR). glibc states
// errors below 1 ulp (2^-52 relative) for both; 2^-40 leaves a factor 4096.
// tests/solver/utility_estimates_test.cpp samples both against long double at
// every tested exponent. A build with HOUSEHOLD_LITERAL_SEARCHES evaluates
// every candidate with pow and nothing rests on this.
//
// 3. The bound of one candidate. Write U(c) = K + s c^e with K = -1/e and
// s = 1/e (U(c) = log c at sigma = 1, K = 0). An estimate y of c^e (L of
// log c) has relative (absolute) error at most delta, by form
// (utility_estimates.h): 2^-19 for the inverse root of the default (the AVX2
// path's rsqrt, documented to 1.5 * 2^-12, plus one Newton step in double,
// whose exact result has relative error 1.5 d^2 + 0.5 d^3 for a starting error
// d; the portable path's 1/sqrt(c) is within 2 eps), 2^-48 for the other
// half-integer exponents, 2^-24 for the log, (|e| + 1) 2^-24 for every other
// exponent. The estimate of v is
//   t = fl(bound + w),  bound = fl(E + K) (prepared),  w = fl(fl(1/e) y)  (w = L for the log).
// Adding the errors of u against U (2^-40 |s| c^e from P, 2 eps |u| from the
// two roundings), of v, of K = fl(-1/e), of the bound, of w and of t, with
// |u| <= |K| + |s| c^e:
//   |v - t| <= |s| c^e (2^-40 + delta + 6 eps)(1 + delta) + eps (3 |E| + 6 |K|),
// and the joint search's extra rounding adds eps (|E| + |u|) more. The margin
//   margin_per_magnitude * Y + 2^-47 (largest |E| + 2 |K|),
// margin_per_magnitude = 4 (delta + 2^-40), Y at least |s| c^e of every
// candidate it covers, is at least twice that: t + margin is an upper and
// t - margin a lower bound of v. For the log the magnitude is |L| + 1, which
// also covers L's absolute error and LOG's 2^-40 |log c|. The default keeps its
// own constants: margin 2^-16 y + 2^-47 (E + 4) (MARGIN_PER_ROOT).
// The size of a margin only changes how many exact evaluations happen, never
// a result.
//
// 4. The screen. The bar is the best lower bound of all candidates, and at
// least any exact value already found before them (the flat region's best,
// section 7). Every candidate whose upper bound reaches the bar is evaluated
// exactly, in ascending order with a strict > from the state before them:
// every maximiser, and every candidate tied with an earlier exact value, is
// among them, so the result is the literal first maximiser. All candidates of
// a window share one margin, whose Y is the magnitude at the window's extreme
// candidate (c^e falls in c for e < 0, rises for e > 0 and for the log) times
// magnitude_factor, which covers the estimates' own errors. The last
// candidate, which may consume almost nothing (below
// SHARED_MARGIN_CONSUMPTION), is bounded with a margin of its own.
//
// 5. The window. A search near a hint screens a window of four-wide blocks
// and grows it until every candidate outside is shown to lose. At the top
// candidate J of the window, with its upper bound below the bar, every later
// candidate j consumes c_j = c_J - 10000 (j - J) and has
//   e_j <= e_J + rise_after[J] (j - J)
// (prepared bounds of the continuation's slopes, each at least every real
// slope it bounds less 2^-50 (E + 4) (section 13), with a tolerance of 4 times
// that added). U is
// concave, and so is f = U + 2^-40 |s| c^e + 6 eps |s| c^e, the real utility
// plus every error of section 3 that grows with |s| c^e (f = K + s (1 +- r) c^e,
// r < 2^-39), with slope f' >= (1 - 2^-39) U'. So v_j - (J's error) <= f(c_j)
// + e_j <= f(c_J) - f'(c_J) 10000 (j - J) + e_J + rise_after[J] (j - J), and a
// utility slope 10000 U'(c_J) (1 - slope_slack) at least rise_after[J] keeps
// every later candidate below J's upper bound, whose margin carries the
// errors that do not grow with c^e. At the bottom candidate, with the gentlest
// fall fall_before[J] of the continuation from any earlier index, a slope
// 10000 U'(c_J) (1 + slope_slack) at most fall_before[J] does the same for
// every earlier one (f' <= (1 + 2^-39) U'). slope_slack (2^-16, or 4 delta when
// larger) covers the slope's estimate 10000 c^(e-1) = 10000 y / c (10000 / c
// for the log; 10000 y^3 at the default). For the log, f = log c (1 +- 2^-40)
// is concave for c >= 1, where every shared candidate is (c >= 1000); a last
// candidate below c = 1 has f(c) < 0, while J's tangent stays above
// log 1000 - 1 > 0 on all of (0, c_J].
// At the default the AVX2 path makes the first window of a capital search
// (solver/search/inverse_root_window.h) in registers with the same estimates,
// margin, bar and tests, so its choice is the general screen's whenever that
// window closes; otherwise the general screen runs from the start.
//
// 6. The joint slots. For cash in [0, 2^52) every argument (cash - k') - t is
// the exact amount cash - (k' + t) (SCREENED_CASH_LIMIT < 2^52), so all pairs
// with the same k' + t (a slot) share one utility. A slot's bound is K plus
// the largest ev + cv of its pairs; the screen of section 4 runs over the
// slots with E the largest |ev| plus the largest |cv|, and every pair of a
// chosen slot is evaluated exactly, the smaller k', then the smaller t,
// winning among equal values. Cash above the range runs the literal scan.
//
// 7. The flat region (e < 0). From c0 = 2^(54.001 / |e|), taken a little
// above so that c0^|e| >= 2^54.001 whatever the rounding of exp2, on,
// c^e <= 2^-54.001, so by section 2 P <= 2^-54, where fl(P - 1) = -1 (2^-54 itself
// rounds to -1, the even neighbour) and u = fl(-1/e) = K exactly, with no pow.
// Consumption falls with the index, so the flat candidates of a search are its
// first ones. Where the region starts at a consumption the model's budgets
// reach (FLAT_TABLE_CONSUMPTION), the prepared continuations hold the literal
// scan's state after every flat prefix (capital search: fl(K + ev[j]) in scan
// order; joint search: the best pair of the slots 0..s, each worth
// fl(ev + fl(cv + K))), the screen starts after the prefix with its value as
// the bar, and the exact scan starts from its state.
//
// 8. Certified utilities (e < -1/2 except the default). A precise estimate y
// (2^-48 for half-integer exponents, (|e| + 3) 2^-42 with the long series
// otherwise, for c in the form's range) and d = 2 (its error + 2^-40) give
// reals y (1 - d) <= P <= y (1 + d), computed with room to spare for their own
// rounding. Rounding is monotone, so when fl(y (1 - d) - 1) equals
// fl(y (1 + d) - 1) it is fl(P - 1), and u = fl(that / e) without pow. Both
// ends agree only where y < 1/2, since above it their difference exceeds an
// ulp of P - 1.
//
// 9. Safety. A bound is used only where it is known to be finite: cash at most
// the utility's screened_cash_limit (SCREENED_CASH_LIMIT, or less where the
// general estimate's range ends sooner), every shared candidate consuming at
// least SHARED_MARGIN_CONSUMPTION, the last within the form's consumption
// range (for the default [MIN_SCREENED_CONSUMPTION, MAX_SCREENED_CONSUMPTION],
// so c is normal in single precision and y is finite; otherwise a range where
// c^e stays within 2^+-1000), and every continuation entry finite with |e| <=
// ENTRY_LIMIT. A last candidate outside (zero, negative zero, tiny) is
// evaluated exactly, and so is every candidate of a larger cash. Continuation
// entries that are NaN or -infinity can never win (the value is NaN or
// -infinity) and enter the bounds as NEVER_WINS, so they are skipped;
// +infinity or larger magnitudes make a continuation unscreenable and its
// searches evaluate every candidate exactly (the flat region's tables hold
// exact values and need no bound). Where sigma < 1, zero consumption is worth
// the finite -1/e: such a last candidate is evaluated exactly like any
// unscreenable one, and can win.
//
// 10. The default's exact utilities without pow. At sigma = 1.5 (e = -1/2)
// the utility is u = fl(fl(P - 1) / -0.5), P = pow(c, -0.5), so only
// fl(P - 1) matters. Here the assumption of section 2 is replaced by the
// bound glibc states for its pow: |P - x| <= 0.54 ulp(x), x = c^-0.5
// (POW_ULP_ERROR); nothing else rests on it, and a build with
// HOUSEHOLD_POW_FOR_EVERY_ROOT (or HOUSEHOLD_LITERAL_SEARCHES) calls pow for
// every exact utility. For c in [MIN_SCREENED_CONSUMPTION,
// MAX_SCREENED_CONSUMPTION] every quantity below is a normal number.
// y = fl(1 / fl(sqrt c)): both operations are correctly rounded (IEEE), so
// y = x (1 + b) / (1 + a) with |a|, |b| <= 2^-53 and |y / x - 1| <= 2^-52 (1 + 2^-52).
// ulp(x) <= 2^-52 x, so |P - y| <= y (1.54 * 2^-52 + 2^-100) =: y d0.
// With d = ROOT_CERTIFY_SPREAD = 3 * 2^-52 the factors 1 - d and 1 + d are
// doubles, and the rounded products lo = fl(y (1 - d)), hi = fl(y (1 + d))
// are within 2^-53 (relative) of y (1 -+ d), so lo <= y (1 - 2.5 * 2^-52 + 2^-105)
// < y (1 - d0) <= P and likewise hi > P. Rounding is monotone, so
// fl(lo - 1) <= fl(P - 1) <= fl(hi - 1): where the two ends are equal they
// are fl(P - 1), and u = fl(that / -0.5) is the operation crra_utility makes,
// bit for bit. The ends differ only where a rounding boundary of P - 1
// (spaced 2^-53 for P < 1/2) falls within the 6 * 2^-52 y around y: for about
// 12 y of the consumptions (1.2 % at c = 10^6, 12 % at c = 10^4), which call pow.
// tests/solver/search/utility_estimates_test.cpp samples pow against that
// bound and the shortcut against pow.
//
// 11. The straight path. At the default on the AVX2 path, a capital search
// whose first window closes (section 5; inverse_root_window in
// solver/search/inverse_root_window.h) evaluates the window's chosen
// candidates exactly, in ascending order, from nothing found
// (INFEASIBLE_VALUE, NO_CHOICE), with the default's exact utility (section
// 10). That is the exact scan of the general path's plan: the default has no
// flat region, so that plan's run starts at the search's first candidate with
// nothing found before it, and where the window closes its chosen set is the
// general screen's. The window also takes runs of one block (at most four
// candidates): there, as in the general screen, it is the whole run, the
// lanes past the last candidate are -infinity, the margin is taken at the last
// candidate and neither slope test applies (the window holds the first and
// the last candidate). The window's first block is the general screen's, the
// hint's block or, for a hint in its first half, the block below, clamped to
// the run (a hint past the run counts as its last candidate). Where that
// window does not close, grown_inverse_root_window carries on as the general
// screen does for as long as it grows its window only at the top (without a
// hint or slope bounds, the whole run at once; a lone last candidate bounded
// with its own margin), and hands the search to the general screen where it
// would grow the bottom. Nothing of the estimates, margins, bars or tests of
// sections 4 and 5 changed. Relied on by straight_screen_default_avx2,
// straight_exact_default_avx2 and general_search_default_avx2
// (capital_search.cpp); checked by
// InverseRootWindow.ChoosesWhatTheGeneralScreenChooses (the window's chosen
// set and screened count against the general screen's at every hint, runs of
// one block included) and the CapitalSearch tests (every search, every hint,
// on both paths, against the literal scan).
//
// 12. Child values no search reads. A joint search with cash q reads the
// child value of transfer t only for q >= t (pairs with k' >= 0 and
// (q - k') >= t), and every pair of a slot s it screens (s <= q / 10000) has
// t <= q. So an entry of a transfer above every cash the searches of a
// column have may be anything that enters none of the slots they screen:
// -infinity does, since as NEVER_WINS it takes no part in a slot bound, in the
// magnitudes of the slack (which then cover the entries that remain, and so
// every pair screened) or in the flat tables of the slots at or below the
// last affordable one. A finite sentinel would not do: its magnitude would
// enter the slack, and one beyond ENTRY_LIMIT would make the column
// unscreenable. Relied on by child_values with largest_parent_cash
// (solver/child_values.cpp, solver/transfer_reach.h); checked by
// StagesAtEveryRiskAversion.TransferStageNeedsOnlyTheReachedChildValues (the
// transfer stage with and without the unreached values, at prices where a
// tenth of them are out of every parent's reach, at six risk aversions).
//
// 13. The slope bounds in one pass. Section 5 needs, at every index J that
// may win, rise_after[J] at least the real rise per step (e_i - e_J)/(i - J)
// to every later index i that may win, plus the errors it names, and
// fall_before[J] likewise at most every fall from an earlier one (a fall
// before J is a rise after it in the reversed continuation, so one bound
// serves both). With c(a, b) the real rise from a to b, any m between them
// splits it into a mean of two: c(a, b) = ((m - a) c(a, m) + (b - m) c(m, b))
// / (b - a) <= max(c(a, m), c(m, b)). So from the last index down, R(J) = the
// largest rounded rise from J to the indices that may win among the next
// SLOPE_WINDOW, or to the first one after them where none does, and R(m) at
// the last of those, m, bounds every rise from J: for i <= m directly, for i > m
// through m. Each rounded rise is within 2^-50 (E + 4) of the real one (E the
// largest |e|), and R is a max of rounded rises, so by induction from the last
// index R(J) is at least every real rise from J less that one error, as the
// max over every later index was; the tolerance of 4 times it stays. The
// bound is the steepest rounded rise itself wherever that is reached within
// the window, as it always is where the continuation is concave. Relied on by
// steepest_rises (solver/search/slope_bounds.cpp) and prepare in
// capital_search.cpp; checked by SlopeBounds.CoverEveryRiseAndAreExactWhereConcave
// (against every rounded rise, never-winning entries in and across windows).
//
// 14. The other forms in registers. At every risk aversion but the default's,
// on the AVX2 path, a capital search makes the general path's plan itself
// (the flat candidates' best from the tables of section 7 and the run after
// them) and screens the run's first window as the general screen does
// (form_window in solver/search/form_window.h): the same one or two blocks,
// placed as in section 11, the same estimates, certified values (section 8),
// margin, bar (at least the flat candidates' best), slope tests and tied
// certified candidate, and where only the window's top does not close, the
// same window grown by the block above, again and again, as the general
// screen grows it (it stops where the bottom would have to grow too). The estimates come from form_block, whose fixed forms
// (a half power's m, the log, the general power, fixed at compile time, also
// in the general screen) make the run-time form's operations in the same
// order, so the same bits; a fixed half power divides by m/2, which is the
// exponent exactly. Where that window closes its chosen set is the general
// screen's, and the candidates are evaluated exactly in ascending order from
// the flat best, which is the general path's exact scan. The tied candidate's
// value is taken from the window: the exact scan's utility finds the same
// certificate on the same estimate, or, for a candidate in the flat region
// without tables, takes K = fl(-1/e), which is the certified fl((-1)/e). Where
// the window does not close, the general path runs. Relied on by
// straight_screen_form_avx2 and straight_exact_form_avx2
// (capital_search.cpp); checked by FormWindow.ChoosesWhatTheGeneralScreenChooses
// (the window's chosen set, tied candidate included, and screened count
// against the general screen's at every hint and several floors, at every
// tested risk aversion) and the CapitalSearch tests (every search against the
// literal scan, on both paths, at every tested risk aversion).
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

// The default's exact utilities without pow (section 10); off with HOUSEHOLD_POW_FOR_EVERY_ROOT.
#if defined(HOUSEHOLD_LITERAL_SEARCHES) || defined(HOUSEHOLD_POW_FOR_EVERY_ROOT)
constexpr bool CERTIFY_ROOTS = false;
#else
constexpr bool CERTIFY_ROOTS = true;
#endif
constexpr double POW_ULP_ERROR = 0.54;
constexpr double ROOT_CERTIFY_SPREAD = 3 * 0x1p-52;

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
