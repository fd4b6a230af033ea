// The general forms' screen of a search near a hint in registers, for the
// AVX2 path: the general screen's window at every risk aversion but the
// default's (whose own is solver/search/inverse_root_window.h), for as long as
// that screen grows it at its top alone. Why the bounds hold:
// docs/exact_searches.md [exact:window] [exact:form-window].
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "solver/search/candidate_screening.h"
#include "solver/search/form_block.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#if HOUSEHOLD_HAS_AVX2_PATH
// What the window of a run decided. Where it closes (screened > 0), every
// candidate outside it loses and the candidates of chosen need their exact
// values; tied, where it is not -1, is among them: the first certified
// candidate worth the best certified value, tied_value that value, exact
// already. screened is 0 where the window does not close.
struct FormWindow {
    int screened;
    CandidateSet chosen;
    int tied;
    double tied_value;
};

// The largest lane, and the bits of the lanes at or above a threshold.
__attribute__((target("avx2"), always_inline)) inline double largest_lane(const Lanes& a) {
    const __m256d v = reinterpret_cast<__m256d>(a);
    const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half)));
}
__attribute__((target("avx2"), always_inline)) inline unsigned lanes_at_least(const Lanes& a, double threshold) {
    return static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(reinterpret_cast<__m256d>(a), _mm256_set1_pd(threshold), _CMP_GE_OQ)));
}

// The blocks of a window so far, by candidate of the run, and their largest lanes.
struct FormEstimates {
    alignas(32) double t[ESTIMATE_ROOM], aux[ESTIMATE_ROOM], exact[ESTIMATE_ROOM];
    Lanes largest_t = lanes_of(-INFINITY), largest_exact = lanes_of(-INFINITY);
};
template <class Form>
__attribute__((target("avx2"), always_inline)) inline void add_form_block(double cash, const double* amount,
                                                                         const double* bound, const double* value,
                                                                         int at, int shared, const SearchUtility& u,
                                                                         bool certifies, bool may_pass,
                                                                         FormEstimates& e) {
    const FormBlock b = form_block<Form>(cash, amount + at, bound + at, certifies ? value + at : nullptr, at, shared, u,
                                         certifies, may_pass);
    __builtin_memcpy(e.t + at, &b.t, sizeof b.t);
    __builtin_memcpy(e.aux + at, &b.aux, sizeof b.aux);
    __builtin_memcpy(e.exact + at, &b.exact, sizeof b.exact);
    e.largest_t = e.largest_t > b.t ? e.largest_t : b.t;
    e.largest_exact = e.largest_exact > b.exact ? e.largest_exact : b.exact;
}

// The window of form_window from its first two blocks on, grown at its top
// until it closes, in arrays: where the first window does not close at its top
// alone (rare but for large risk aversions, whose utility is nearly flat
// where consumption is large).
template <class Form>
__attribute__((target("avx2"), noinline)) FormWindow grown_form_window(double cash, const double* amount,
                                                                      const double* bound, const double* value, int n,
                                                                      double slack, const double* rise_after,
                                                                      const double* fall_before, int lo, double floor,
                                                                      bool last_shares, const SearchUtility& u) {
    FormWindow w{0, {}, -1, 0.0};
    const bool certifies = Form::certifies(u);
    FormEstimates e;
    add_form_block<Form>(cash, amount, bound, value, lo, n - 1, u, certifies, false, e);
    add_form_block<Form>(cash, amount, bound, value, lo + 4, n - 1, u, certifies, true, e);
    const double* const t = e.t;
    const double* const aux = e.aux;
    const double* const exact = e.exact;
    int hi = lo + 7; // the first window did not hold the last candidate
    const double base = std::max(INFEASIBLE_VALUE, floor);
    const auto slope = [&](int i) { return form_slope<Form>(u, cash - amount[i], aux[i]); };
    for (;;) {
        // Only the top open: the block above (the window did not hold the last candidate, so there is one).
        add_form_block<Form>(cash, amount, bound, value, hi + 1, n - 1, u, certifies, true, e);
        hi = std::min(n - 1, hi + 4);
        if (hi == n - 1 && !last_shares) return w;
        const double margin = form_margin<Form>(u, slack, aux[lo], aux[hi]);
        const double best_exact = certifies ? largest_lane(e.largest_exact) : -INFINITY;
        const double bar = std::max(std::max(base, largest_lane(e.largest_t) - margin), best_exact);
        // A candidate's upper bound: its exact value where certified.
        const auto below_bar = [&](int i) { return t[i] + margin < bar && exact[i] < bar; };
        const bool bottom_done = lo == 0 || (below_bar(lo) && slope(lo) * (1.0 + u.slope_slack) <= fall_before[lo]);
        if (!bottom_done) return w;
        const bool top_done = hi == n - 1 || (below_bar(hi) && slope(hi) * (1.0 - u.slope_slack) >= rise_after[hi]);
        if (!top_done) continue;
        const double threshold = bar - margin;
        for (int at = lo; at <= hi; at += 4) {
            Lanes block;
            __builtin_memcpy(&block, t + at, sizeof block);
            const std::uint64_t bits = lanes_at_least(block, threshold);
            w.chosen.word[at >> 6] |= bits << (at & 63); // blocks start at multiples of 4: none straddles a word
        }
        // Of the certified candidates worth the bar, the first wins over the others.
        if (best_exact >= bar)
            for (int at = lo; at <= hi; at += 4) {
                Lanes block;
                __builtin_memcpy(&block, exact + at, sizeof block);
                const unsigned tied = lanes_at_least(block, best_exact);
                if (tied == 0) continue;
                w.tied = at + __builtin_ctz(tied);
                w.tied_value = best_exact;
                w.chosen.add(w.tied);
                break;
            }
        w.screened = hi - lo + 1;
        return w;
    }
}

// The general screen (screen_candidates in candidate_screening.cpp, with
// GeneralForm) for a search near a hint, with nothing of the run found better
// than floor, in registers for as long as it grows only its window's top:
// the same one or two blocks, estimates (Form's, which are AnyForm's),
// certified values, margin, bar and tests, and where only the top does not
// close, the same with the block above added, again and again
// (grown_form_window), over the run of ScreenRun's fields (amount, bound, the
// values for certified utilities, the slope bounds and slack) of n
// candidates. A hint past the run is its last candidate. The window does not
// close where it holds a last candidate with a margin of its own, without a
// hint or slope bounds beyond two blocks, and where the general screen would
// grow its bottom.
template <class Form>
__attribute__((target("avx2"), always_inline)) inline FormWindow
form_window(double cash, const double* amount, const double* bound, const double* value, int n, double slack,
            const double* rise_after, const double* fall_before, int hint, double floor, const SearchUtility& u) {
    FormWindow w{0, {}, -1, 0.0};
    const int blocks = (n + 3) >> 2;
    const int lo = first_window_start(n, hint, rise_after != nullptr);
    if (lo < 0) return w;
    const int hi = std::min(n - 1, lo + 7);
    const bool has_last = hi == n - 1;
    // A last candidate that consumes almost nothing has bounds of its own, but only a window with it needs them.
    const bool last_shares = cash - amount[n - 1] >= screening::SHARED_MARGIN_CONSUMPTION;
    if (has_last && !last_shares) return w;
    const bool certifies = Form::certifies(u);
    // The first of two blocks lies wholly in the run; the second, or a lone first, may pass its end.
    const FormBlock low = form_block<Form>(cash, amount + lo, bound + lo, certifies ? value + lo : nullptr, lo, n - 1,
                                           u, certifies, blocks == 1);
    FormBlock high{lanes_of(-INFINITY), lanes_of(1.0), lanes_of(-INFINITY)};
    if (blocks > 1)
        high = form_block<Form>(cash, amount + lo + 4, bound + lo + 4, certifies ? value + lo + 4 : nullptr, lo + 4,
                                n - 1, u, certifies);
    alignas(32) double t[8], aux[8], exact[8];
    __builtin_memcpy(t, &low.t, sizeof low.t), __builtin_memcpy(t + 4, &high.t, sizeof high.t);
    __builtin_memcpy(aux, &low.aux, sizeof low.aux), __builtin_memcpy(aux + 4, &high.aux, sizeof high.aux);
    __builtin_memcpy(exact, &low.exact, sizeof low.exact), __builtin_memcpy(exact + 4, &high.exact, sizeof high.exact);

    const double margin = form_margin<Form>(u, slack, aux[0], aux[hi - lo]);
    const double best_exact = certifies ? largest_lane(low.exact > high.exact ? low.exact : high.exact) : -INFINITY;
    const double largest = largest_lane(low.t > high.t ? low.t : high.t);
    const double bar = std::max(std::max(std::max(INFEASIBLE_VALUE, floor), largest - margin), best_exact);
    // A candidate's upper bound: its exact value where certified.
    const auto below_bar = [&](int i) { return t[i - lo] + margin < bar && exact[i - lo] < bar; };
    const auto slope = [&](int i) { return form_slope<Form>(u, cash - amount[i], aux[i - lo]); };
    const bool bottom_done = lo == 0 || (below_bar(lo) && slope(lo) * (1.0 + u.slope_slack) <= fall_before[lo]);
    if (!bottom_done) return w;
    const bool top_done = has_last || (below_bar(hi) && slope(hi) * (1.0 - u.slope_slack) >= rise_after[hi]);
    if (!top_done)
        return grown_form_window<Form>(cash, amount, bound, value, n, slack, rise_after, fall_before, lo, floor,
                                       last_shares, u);

    const double threshold = bar - margin;
    const std::uint64_t reaching = lanes_at_least(low.t, threshold) | lanes_at_least(high.t, threshold) << 4;
    w.chosen.word[lo >> 6] |= reaching << (lo & 63);
    if (lo > 56) w.chosen.word[1] |= reaching >> (64 - lo); // a window from 60 reaches into the second word
    // Of the certified candidates worth the bar, the first wins over the others.
    if (best_exact >= bar) {
        const unsigned tied = lanes_at_least(low.exact, best_exact) | lanes_at_least(high.exact, best_exact) << 4;
        w.tied = lo + __builtin_ctz(tied);
        w.tied_value = best_exact;
        w.chosen.add(w.tied);
    }
    w.screened = hi - lo + 1;
    return w;
}
#endif

#pragma GCC diagnostic pop
