// The general forms' screen of a search near a hint in registers, for the
// AVX2 path: the first window of the general screen at every risk aversion
// but the default's (whose own is solver/search/inverse_root_window.h). Why
// the bounds hold: solver/search/search_screening.h, sections 5 and 14.
#pragma once

#include <algorithm>
#include <cmath>

#include "solver/search/candidate_screening.h"
#include "solver/search/form_block.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#if HOUSEHOLD_HAS_AVX2_PATH
// What the first window of a run decided. Where it closes (screened > 0),
// every candidate outside it loses and the candidates lo + i of the bits i of
// reaching, and tied where it is not -1, need their exact values; tied is the
// first certified candidate worth the best certified value, tied_value that
// value, exact already. screened is 0 where the window does not close.
struct FormWindow {
    int lo;
    int screened;
    unsigned reaching;
    int tied;
    double tied_value;
};

// The largest lane, and the bits of the lanes at or above a threshold.
__attribute__((target("avx2"), always_inline)) inline double largest_of_lanes(const Lanes& a, const Lanes& b) {
    const __m256d pairs = _mm256_max_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b));
    const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
    return _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half)));
}
__attribute__((target("avx2"), always_inline)) inline unsigned lanes_at_least(const Lanes& a, double threshold) {
    return static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(reinterpret_cast<__m256d>(a), _mm256_set1_pd(threshold), _CMP_GE_OQ)));
}

// The first step of the general screen (screen_candidates in
// candidate_screening.cpp, with GeneralForm) for a search near a hint, with
// nothing of the run found better than floor: the same one or two blocks,
// estimates (Form's, which are AnyForm's), certified values, margin, bar and
// tests, over the run of ScreenRun's fields (amount, bound, value where
// utilities are certified, the slope bounds and slack) of n candidates. A hint
// past the run is its last candidate. The window does not close where it
// holds a last candidate with a margin of its own, and without a hint or slope
// bounds beyond two blocks.
template <class Form>
__attribute__((target("avx2"), always_inline)) inline FormWindow
form_window(double cash, const double* amount, const double* bound, const double* value, int n, double slack,
            const double* rise_after, const double* fall_before, int hint, double floor, const SearchUtility& u) {
    const FormWindow open{0, 0, 0, -1, 0.0};
    const int blocks = (n + 3) >> 2;
    int lo = 0; // one or two blocks: the whole run, hint or not
    if (blocks > 2) {
        if (hint < 0 || rise_after == nullptr) return open;
        // The hint's block and the neighbour nearer to it (blocks - 2 for a hint past the run).
        lo = 4 * std::min(std::max(0, ((hint + 2) >> 2) - 1), blocks - 2);
    }
    const int hi = std::min(n - 1, lo + 7);
    const bool has_last = hi == n - 1;
    // A last candidate that consumes almost nothing has bounds of its own, but only a window with it needs them.
    if (has_last && !(cash - amount[n - 1] >= screening::SHARED_MARGIN_CONSUMPTION)) return open;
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
    double bar = std::max(std::max(INFEASIBLE_VALUE, floor), largest_of_lanes(low.t, high.t) - margin);
    const double best_exact = certifies ? largest_of_lanes(low.exact, high.exact) : -INFINITY;
    bar = std::max(bar, best_exact);
    // A candidate's upper bound: its exact value where certified.
    const auto below_bar = [&](int i) { return t[i - lo] + margin < bar && exact[i - lo] < bar; };
    const auto slope = [&](int i) { return form_slope<Form>(u, cash - amount[i], aux[i - lo]); };
    const bool top_done = has_last || (below_bar(hi) && slope(hi) * (1.0 - u.slope_slack) >= rise_after[hi]);
    const bool bottom_done = lo == 0 || (below_bar(lo) && slope(lo) * (1.0 + u.slope_slack) <= fall_before[lo]);
    if (!(top_done && bottom_done)) return open;

    const double threshold = bar - margin;
    FormWindow w{lo, hi - lo + 1, lanes_at_least(low.t, threshold) | lanes_at_least(high.t, threshold) << 4, -1, 0.0};
    // Of the certified candidates worth the bar, the first wins over the others.
    if (best_exact >= bar) {
        const unsigned tied = lanes_at_least(low.exact, best_exact) | lanes_at_least(high.exact, best_exact) << 4;
        w.tied = lo + __builtin_ctz(tied);
        w.tied_value = best_exact;
    }
    return w;
}
#endif

#pragma GCC diagnostic pop
