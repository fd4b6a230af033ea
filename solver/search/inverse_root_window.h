// The default's screen of a search near a hint in registers, for the AVX2
// path: the common case of the capital searches, where the first window of
// two four-wide blocks already shows every other candidate to lose. Why the
// bounds hold: solver/search/search_screening.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "solver/search/candidate_screening.h"

#if HOUSEHOLD_HAS_AVX2_PATH
// 2 c^-0.5 from the single-precision rsqrt and one Newton step in double:
// y0 (3 - c y0^2) is twice y0 (1.5 - 0.5 c y0^2).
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
    const double margin = screening::MARGIN_PER_ROOT * ((0.5 * aux[hi - lo]) * (1.0 + 0x1p-17)) + slack;
    const __m256d pairs = _mm256_max_pd(t_low, t_high);
    const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
    const double largest = _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half)));
    const double bar = std::max(INFEASIBLE_VALUE, largest - margin);
    // 10000 c^-1.5 = 10000 y^3 with y = c^-0.5, from below and from above.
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

// The window of a ScreenRun as a candidate set: where it closes, its chosen
// candidates are the general screen's, and it returns as many screened;
// otherwise 0 and nothing is chosen.
__attribute__((target("avx2"), always_inline)) inline int screen_avx2_inverse_root_window(const ScreenRun& run,
                                                                                          int hint,
                                                                                          CandidateSet& chosen) {
    const InverseRootWindow w = inverse_root_window(run.cash, run.amount, run.bound, run.count, run.slack,
                                                    run.rise_after, run.fall_before, hint);
    if (w.screened == 0) return 0;
    const unsigned __int128 bits = static_cast<unsigned __int128>(w.reaching) << w.lo;
    chosen.word[0] |= static_cast<std::uint64_t>(bits);
    chosen.word[1] |= static_cast<std::uint64_t>(bits >> 64);
    return w.screened;
}

#endif
