// The default's screen of a search near a hint in registers, for the AVX2
// path: the common case of the capital searches, where the first window of
// two four-wide blocks already shows every other candidate to lose. Why the
// bounds hold: docs/exact_searches.md [exact:register-window].
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "solver/search/candidate_screening.h"

#if HOUSEHOLD_HAS_AVX2_PATH
// 2 c^-0.5 from the single-precision rsqrt and one Newton step in double:
// y0 (3 - c y0^2) is twice y0 (1.5 - 0.5 c y0^2); within 2^-19 [exact:estimates].
__attribute__((target("avx2"), always_inline)) inline __m256d twice_inverse_roots(__m256d c) {
    const __m256d y0 = _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(c)));
    return _mm256_mul_pd(y0, _mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_mul_pd(c, y0), y0)));
}

// What the first window of a run decided: where it closes, the candidates
// lo + i of the bits i of reaching need their exact values and every other
// candidate loses; screened is then the window's size, and 0 where it does
// not close (the general screen must run).
struct InverseRootWindow {
    int lo;
    int screened;
    unsigned reaching;
    CandidateSet chosen = {}; // for a grown window (grown_inverse_root_window), instead of reaching
};

// The first step of the default's general screen (screen_candidates in
// candidate_screening.cpp) for a search near a hint, in registers: the same
// one or two blocks, estimates, margin, bar and tests, over the run of
// ScreenRun's fields (amount, bound, the slope bounds and slack) of n
// candidates. A hint past the run is its last candidate. The window does not
// close where it holds a last candidate with a margin of its own, and without
// a hint or slope bounds beyond two blocks.
__attribute__((target("avx2"), always_inline)) inline InverseRootWindow
inverse_root_window(double cash, const double* amount, const double* bound, int n, double slack,
                    const double* rise_after, const double* fall_before, int hint) {
    const InverseRootWindow open{0, 0, 0};
    const int blocks = (n + 3) >> 2;
    int lo = 0; // one or two blocks: the whole run, hint or not (first_window_start, written out for the hot path)
    if (blocks > 2) {
        if (hint < 0 || rise_after == nullptr) return open;
        lo = 4 * std::min(std::max(0, ((hint + 2) >> 2) - 1), blocks - 2);
    }
    const int hi = std::min(n - 1, lo + 7);
    const bool has_last = hi == n - 1;
    // A last candidate that consumes almost nothing has bounds of its own, but only a window with it needs them.
    if (has_last && !(cash - amount[n - 1] >= screening::SHARED_MARGIN_CONSUMPTION)) return open;
    const __m256d vcash = _mm256_set1_pd(cash);
    const __m256d ahead = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    const __m256d after_last = _mm256_set1_pd(n - 1);
    alignas(32) double aux[8], t[8];
    const __m256d aux_low = twice_inverse_roots(_mm256_sub_pd(vcash, _mm256_loadu_pd(amount + lo)));
    __m256d t_low = _mm256_sub_pd(_mm256_loadu_pd(bound + lo), aux_low);
    __m256d t_high = _mm256_set1_pd(-INFINITY);
    _mm256_store_pd(aux, aux_low);
    if (blocks == 1) {
        // Lanes past the last candidate do not share the margin.
        t_low = _mm256_blendv_pd(t_low, t_high, _mm256_cmp_pd(ahead, after_last, _CMP_GT_OQ));
    } else {
        const __m256d aux_high = twice_inverse_roots(_mm256_sub_pd(vcash, _mm256_loadu_pd(amount + lo + 4)));
        const __m256d past = _mm256_cmp_pd(_mm256_add_pd(_mm256_set1_pd(lo + 4), ahead), after_last, _CMP_GT_OQ);
        t_high = _mm256_blendv_pd(_mm256_sub_pd(_mm256_loadu_pd(bound + lo + 4), aux_high), t_high, past);
        _mm256_store_pd(aux + 4, aux_high);
    }
    _mm256_store_pd(t, t_low), _mm256_store_pd(t + 4, t_high);
    const double margin = screening::MARGIN_PER_ROOT * ((0.5 * aux[hi - lo]) * (1.0 + 0x1p-17)) + slack; // [exact:margin]
    const __m256d pairs = _mm256_max_pd(t_low, t_high);
    const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
    const double largest = _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half)));
    const double bar = std::max(INFEASIBLE_VALUE, largest - margin);
    // 10000 c^-1.5 = 10000 y^3 with y = c^-0.5, from below and from above [exact:window].
    const auto slope = [&](int i) {
        const double y = 0.5 * aux[i - lo];
        return CAP_STEP * (y * y * y);
    };
    const bool top_done = has_last || (t[hi - lo] + margin < bar && slope(hi) * (1.0 - 0x1p-16) >= rise_after[hi]);
    const bool bottom_done = lo == 0 || (t[0] + margin < bar && slope(lo) * (1.0 + 0x1p-16) <= fall_before[lo]);
    if (!(top_done && bottom_done)) return open;
    const __m256d threshold = _mm256_set1_pd(bar - margin);
    const unsigned reaching = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(t_low, threshold, _CMP_GE_OQ))) |
                              static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(t_high, threshold, _CMP_GE_OQ)))
                                  << 4;
    return {lo, hi - lo + 1, reaching};
}

// The block of a run from candidate at: twice the inverse roots of its
// consumptions into aux[at..], its estimates into t[at..], -infinity in the
// lanes past after_last (the last candidate that shares the margin).
__attribute__((target("avx2"), always_inline)) inline __m256d root_block(__m256d cash, const double* amount,
                                                                        const double* bound, int at, __m256d ahead,
                                                                        __m256d after_last, double* aux, double* t) {
    const __m256d twice = twice_inverse_roots(_mm256_sub_pd(cash, _mm256_loadu_pd(amount + at)));
    const __m256d past = _mm256_cmp_pd(_mm256_add_pd(_mm256_set1_pd(at), ahead), after_last, _CMP_GT_OQ);
    const __m256d block =
        _mm256_blendv_pd(_mm256_sub_pd(_mm256_loadu_pd(bound + at), twice), _mm256_set1_pd(-INFINITY), past);
    _mm256_store_pd(aux + at, twice);
    _mm256_store_pd(t + at, block);
    return block;
}

// The general screen in arrays for the searches whose first window
// (inverse_root_window) does not close, for as long as that screen grows its
// window only at the top: the same blocks (the whole run without a hint or
// slope bounds), the same lone last candidate with a margin of its own where
// it consumes almost nothing, the same margin, bar and tests. Where the
// window closes its candidates are those of chosen; where the general screen
// would grow its bottom, screened is 0 and the general screen must run [exact:register-window].
__attribute__((target("avx2"), noinline)) inline InverseRootWindow
grown_inverse_root_window(double cash, const double* amount, const double* bound, int n, double slack,
                          const double* rise_after, const double* fall_before, int hint) {
    const InverseRootWindow open{0, 0, 0};
    const int blocks = (n + 3) >> 2;
    // The last candidate, where it consumes less than the shared margin allows, bounded alone.
    const double c_last = cash - amount[n - 1];
    const bool alone = !(c_last >= screening::SHARED_MARGIN_CONSUMPTION);
    double last_upper = INFINITY, last_lower = -INFINITY; // not screenable: exact
    if (alone && screening::screenable(c_last)) {
        const double y = 1.0 / std::sqrt(c_last);
        const double tl = bound[n - 1] - (y + y);
        const double m = y * screening::MARGIN_PER_ROOT + slack;
        last_upper = tl + m;
        last_lower = tl - m;
    }
    const int shared = alone ? n - 2 : n - 1; // candidates 0..shared share a margin
    int b_lo = 0, b_hi = blocks - 1;
    if (hint >= 0 && rise_after != nullptr && blocks > 2) {
        b_lo = std::min(std::max(0, ((hint + 2) >> 2) - 1), blocks - 2);
        b_hi = b_lo + 1;
    }
    const __m256d vcash = _mm256_set1_pd(cash);
    const __m256d ahead = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    const __m256d past_shared = _mm256_set1_pd(shared);
    alignas(32) double t[ESTIMATE_ROOM], aux[ESTIMATE_ROOM];
    __m256d largest = _mm256_set1_pd(-INFINITY);
    for (int b = b_lo; b <= b_hi; ++b)
        largest = _mm256_max_pd(largest, root_block(vcash, amount, bound, 4 * b, ahead, past_shared, aux, t));
    // 10000 c^-1.5 = 10000 y^3 with y = c^-0.5, from below and from above.
    const auto slope = [&](int i) {
        const double y = 0.5 * aux[i];
        return CAP_STEP * (y * y * y);
    };
    for (;;) {
        const int lo = 4 * b_lo, hi = std::min(n - 1, 4 * b_hi + 3);
        const bool has_last = hi == n - 1;
        const int top = std::min(hi, shared); // the window's smallest consumption that shares the margin
        double margin = 0.0, bar = INFEASIBLE_VALUE;
        if (top >= lo) {
            margin = screening::MARGIN_PER_ROOT * ((0.5 * aux[top]) * (1.0 + 0x1p-17)) + slack;
            const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(largest), _mm256_extractf128_pd(largest, 1));
            bar = std::max(bar, _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half))) - margin);
        }
        if (has_last && alone) bar = std::max(bar, last_lower);
        const bool bottom_done =
            lo == 0 || (lo <= top && t[lo] + margin < bar && slope(lo) * (1.0 + 0x1p-16) <= fall_before[lo]);
        if (!bottom_done) return open;
        const bool top_done =
            has_last || (t[hi] + margin < bar && slope(hi) * (1.0 - 0x1p-16) >= rise_after[hi]);
        if (!top_done) {
            // The block above (the window did not hold the last candidate, so there is one).
            largest = _mm256_max_pd(largest, root_block(vcash, amount, bound, 4 * ++b_hi, ahead, past_shared, aux, t));
            continue;
        }
        InverseRootWindow w{lo, hi - lo + 1, 0};
        if (top >= lo) {
            const __m256d threshold = _mm256_set1_pd(bar - margin);
            for (int at = lo; at <= hi; at += 4) {
                const std::uint64_t bits = static_cast<unsigned>(
                    _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(t + at), threshold, _CMP_GE_OQ)));
                w.chosen.word[at >> 6] |= bits << (at & 63); // blocks start at multiples of 4: none straddles a word
            }
        }
        if (has_last && alone && last_upper >= bar) w.chosen.add(n - 1);
        return w;
    }
}

// The window of a ScreenRun as a candidate set, grown where the first one does
// not close: where it closes, its chosen candidates are the general screen's,
// and it returns as many screened; otherwise 0 and nothing is chosen.
__attribute__((target("avx2"), always_inline)) inline int screen_avx2_inverse_root_window(const ScreenRun& run,
                                                                                          int hint,
                                                                                          CandidateSet& chosen) {
    const InverseRootWindow w = inverse_root_window(run.cash, run.amount, run.bound, run.count, run.slack,
                                                    run.rise_after, run.fall_before, hint);
    if (w.screened == 0) {
        const InverseRootWindow grown = grown_inverse_root_window(run.cash, run.amount, run.bound, run.count,
                                                                  run.slack, run.rise_after, run.fall_before, hint);
        chosen.word[0] |= grown.chosen.word[0];
        chosen.word[1] |= grown.chosen.word[1];
        return grown.screened;
    }
    const unsigned __int128 bits = static_cast<unsigned __int128>(w.reaching) << w.lo;
    chosen.word[0] |= static_cast<std::uint64_t>(bits);
    chosen.word[1] |= static_cast<std::uint64_t>(bits >> 64);
    return w.screened;
}

#endif
