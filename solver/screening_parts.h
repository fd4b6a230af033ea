// Pieces shared by the screened searches: the set of candidates that need an
// exact evaluation, and the AVX2 estimate of c^-0.5 with its helpers.
#pragma once

#include <cstdint>

#include "solver/search_screening.h"

#if defined(__x86_64__) || defined(__i386__)
#define HOUSEHOLD_HAS_AVX2_PATH 1
#include <immintrin.h>
#else
#define HOUSEHOLD_HAS_AVX2_PATH 0
#endif

// Candidate indices 0..127 as bits, visited in ascending order.
struct CandidateSet {
    std::uint64_t word[2] = {0, 0};

    void add(int i) { word[i >> 6] |= std::uint64_t(1) << (i & 63); }
    // Four candidates i..i+3 at once, lane l of the mask being candidate i + l.
    void add_four(int i, unsigned mask) {
        const int shift = i & 63;
        word[i >> 6] |= std::uint64_t(mask) << shift;
        if (shift > 60) word[(i >> 6) + 1] |= std::uint64_t(mask) >> (64 - shift);
    }
    void add_range(int first, int last) {
        for (int i = first; i <= last; ++i) add(i);
    }
    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (int w = 0; w < 2; ++w)
            for (std::uint64_t bits = word[w]; bits != 0; bits &= bits - 1) visit(64 * w + __builtin_ctzll(bits));
    }
};

// A path that is not available runs the portable one.
inline bool runs_avx2(KernelPath path) { return path == KernelPath::avx2 && fastest_kernel_path() == KernelPath::avx2; }

// Counting policies: the production searches count nothing.
struct Uncounted {
    void searched() {}
    void screened(int) {}
    void exact() {}
};
struct Counted {
    SearchCounts& counts;
    void searched() { ++counts.searches; }
    void screened(int n) { counts.screened += static_cast<std::uint64_t>(n); }
    void exact() { ++counts.exact; }
};

#if HOUSEHOLD_HAS_AVX2_PATH
// c^-0.5 to about 2^-22: single-precision rsqrt and one Newton step in double.
// Lanes with c outside the screened range give meaningless values; callers mask them.
__attribute__((target("avx2"))) inline __m256d root_estimate(__m256d c) {
    const __m256d y0 = _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(c)));
    const __m256d half_c = _mm256_mul_pd(c, _mm256_set1_pd(0.5));
    const __m256d correction = _mm256_sub_pd(_mm256_set1_pd(1.5), _mm256_mul_pd(half_c, _mm256_mul_pd(y0, y0)));
    return _mm256_mul_pd(y0, correction);
}

__attribute__((target("avx2"))) inline __m256d screenable(__m256d c) {
    return _mm256_and_pd(_mm256_cmp_pd(c, _mm256_set1_pd(screening::MIN_SCREENED_CONSUMPTION), _CMP_GE_OQ),
                         _mm256_cmp_pd(c, _mm256_set1_pd(screening::MAX_SCREENED_CONSUMPTION), _CMP_LE_OQ));
}

__attribute__((target("avx2"))) inline double horizontal_max(__m256d v) {
    const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_max_sd(pair, _mm_unpackhi_pd(pair, pair)));
}

// Lane l holds first + l.
__attribute__((target("avx2"))) inline __m256d lane_indices(int first) {
    return _mm256_add_pd(_mm256_set1_pd(first), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
}
#endif
