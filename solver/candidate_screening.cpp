#include "solver/candidate_screening.h"

#include <algorithm>
#include <cmath>

#include "solver/payoffs.h"

namespace {

// Room for the estimates of the longest run (121 joint slots) in whole four-wide blocks.
constexpr int ESTIMATE_ROOM = 124;

// Estimates of the candidates: t = bound - 2y and 2y, y estimating c^-0.5.
// t is -infinity past the candidates that share the margin (the lone last
// one and the lanes past the run), so whole blocks can be compared.
struct Estimates {
    alignas(32) double t[ESTIMATE_ROOM];
    alignas(32) double two_root[ESTIMATE_ROOM];
};

// The arithmetic of one path. Block b is candidates 4b..4b+3; shared is the
// last candidate that shares the margin.
struct PortableOps {
    static void estimate_block(const ScreenRun& run, int b, int shared, Estimates& e) {
        for (int i = 4 * b; i < 4 * b + 4; ++i) {
            e.two_root[i] = 2.0 / std::sqrt(run.cash - run.amount[i]);
            e.t[i] = i <= shared ? run.bound[i] - e.two_root[i] : -INFINITY;
        }
    }
    static double largest(const Estimates& e, int b_lo, int b_hi) {
        double best = -INFINITY;
        for (int i = 4 * b_lo; i < 4 * b_hi + 4; ++i) best = std::max(best, e.t[i]);
        return best;
    }
    static void reaching(const Estimates& e, int b_lo, int b_hi, double threshold, CandidateSet& chosen) {
        for (int i = 4 * b_lo; i < 4 * b_hi + 4; ++i)
            if (e.t[i] >= threshold) chosen.add(i);
    }
};

#if HOUSEHOLD_HAS_AVX2_PATH
struct Avx2Ops {
    // 2 c^-0.5 from the single-precision rsqrt and one Newton step in double:
    // y0 (3 - c y0^2) is twice y0 (1.5 - 0.5 c y0^2).
    __attribute__((target("avx2"))) static void estimate_block(const ScreenRun& run, int b, int shared, Estimates& e) {
        const int i = 4 * b;
        const __m256d c = _mm256_sub_pd(_mm256_set1_pd(run.cash), _mm256_loadu_pd(run.amount + i));
        const __m256d y0 = _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(c)));
        const __m256d two_root =
            _mm256_mul_pd(y0, _mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_mul_pd(c, y0), y0)));
        const __m256d t = _mm256_sub_pd(_mm256_loadu_pd(run.bound + i), two_root);
        const __m256d lanes = _mm256_add_pd(_mm256_set1_pd(i), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
        const __m256d sharing = _mm256_cmp_pd(lanes, _mm256_set1_pd(shared), _CMP_LE_OQ);
        _mm256_store_pd(e.two_root + i, two_root);
        _mm256_store_pd(e.t + i, _mm256_blendv_pd(_mm256_set1_pd(-INFINITY), t, sharing));
    }
    __attribute__((target("avx2"))) static double largest(const Estimates& e, int b_lo, int b_hi) {
        __m256d best = _mm256_max_pd(_mm256_load_pd(e.t + 4 * b_lo), _mm256_load_pd(e.t + 4 * b_hi));
        for (int b = b_lo + 1; b < b_hi; ++b) best = _mm256_max_pd(best, _mm256_load_pd(e.t + 4 * b));
        const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(best), _mm256_extractf128_pd(best, 1));
        return _mm_cvtsd_f64(_mm_max_sd(pair, _mm_unpackhi_pd(pair, pair)));
    }
    __attribute__((target("avx2"))) static std::uint64_t reaching_four(const Estimates& e, int b, __m256d threshold) {
        return static_cast<std::uint64_t>(
            _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(e.t + 4 * b), threshold, _CMP_GE_OQ)));
    }
    __attribute__((target("avx2"))) static void reaching(const Estimates& e, int b_lo, int b_hi, double threshold,
                                                         CandidateSet& chosen) {
        const __m256d vthreshold = _mm256_set1_pd(threshold);
        std::uint64_t low = 0, high = 0; // in registers: the loops carry no store
        int b = b_lo;
        for (; b <= b_hi && b < 16; ++b) low |= reaching_four(e, b, vthreshold) << (4 * b);
        for (; b <= b_hi; ++b) high |= reaching_four(e, b, vthreshold) << (4 * b - 64);
        chosen.word[0] |= low;
        chosen.word[1] |= high;
    }
};
#endif

// The slope of the utility per grid step at the candidate's consumption,
// 10000 c^-1.5, from below and from above (y within 2^-19 of c^-0.5).
inline double slope_below(const Estimates& e, int i) {
    const double y = 0.5 * e.two_root[i];
    return (CAP_STEP * (y * y * y)) * (1.0 - 0x1p-16);
}
inline double slope_above(const Estimates& e, int i) {
    const double y = 0.5 * e.two_root[i];
    return (CAP_STEP * (y * y * y)) * (1.0 + 0x1p-16);
}

// The last candidate, when it consumes less than one grid step, with bounds of its own.
struct LastCandidate {
    bool alone = false;
    double upper = -INFINITY;
    double lower = -INFINITY;
};

inline LastCandidate last_candidate(const ScreenRun& run) {
    LastCandidate last;
    const double c = run.cash - run.amount[run.count - 1];
    if (c >= screening::SHARED_MARGIN_CONSUMPTION) return last;
    last.alone = true;
    last.upper = INFINITY; // not screenable: exact
    if (screening::screenable(c)) {
        const double y = 1.0 / std::sqrt(c);
        const double t = run.bound[run.count - 1] - (y + y);
        const double margin = y * screening::MARGIN_PER_ROOT + run.slack;
        last.upper = t + margin;
        last.lower = t - margin;
    }
    return last;
}

// The window of blocks grows from the hint until every candidate outside it
// is shown to lose. At the top candidate J of the window, with its upper
// bound below the bar: every later candidate j has
//   u(c_j) <= u(c_J) - u'(c_J) 10000 (j - J)     (u concave, c_j = c_J - 10000 (j - J))
//   e_j <= e_J + rise_after[J] (j - J),
// so a utility slope of at least rise_after[J] keeps all of them below J's
// bound; at the bottom candidate, a slope of at most fall_before[J] does the
// same for every earlier one. The slopes are bounded with 2^-16 to spare
// (y is within 2^-19; pow's relative 2^-40 scales the slope by less), and
// J's upper bound already carries the margin of every rounding.
template <class Ops>
__attribute__((always_inline)) inline int screen_with(const ScreenRun& run, int hint, CandidateSet& chosen) {
    const int n = run.count;
    const LastCandidate last = last_candidate(run);
    const int shared = last.alone ? n - 2 : n - 1; // candidates 0..shared share a margin
    const int blocks = (n + 3) >> 2;
    int b_lo = 0, b_hi = blocks - 1;
    if (hint >= 0 && run.rise_after != nullptr && blocks > 2) {
        // Two blocks, the hint's and the neighbour nearer to it.
        const int hb = std::min(hint, n - 1) >> 2;
        b_lo = std::min(std::max(0, (hint & 3) < 2 ? hb - 1 : hb), blocks - 2);
        b_hi = b_lo + 1;
    }
    Estimates e;
    for (int b = b_lo; b <= b_hi; ++b) Ops::estimate_block(run, b, shared, e);

    for (;;) {
        const int lo = 4 * b_lo, hi = std::min(n - 1, 4 * b_hi + 3);
        const bool has_last = hi == n - 1;
        const int top = std::min(hi, shared); // the window's smallest consumption that shares the margin
        double bar = INFEASIBLE_VALUE, margin = 0.0;
        if (top >= lo) {
            // Y = y(top) (1 + 2^-17) is at least every y of the window (each within 2^-19 of its c^-0.5).
            const double root = (0.5 * e.two_root[top]) * (1.0 + 0x1p-17);
            margin = screening::MARGIN_PER_ROOT * root + run.slack;
            bar = std::max(bar, Ops::largest(e, b_lo, b_hi) - margin);
        }
        if (has_last && last.alone) bar = std::max(bar, last.lower);

        const bool top_done = has_last || (e.t[hi] + margin < bar && slope_below(e, hi) >= run.rise_after[hi]);
        const bool bottom_done =
            lo == 0 || (lo <= top && e.t[lo] + margin < bar && slope_above(e, lo) <= run.fall_before[lo]);
        if (top_done && bottom_done) {
            if (top >= lo) Ops::reaching(e, b_lo, b_hi, bar - margin, chosen);
            if (has_last && last.alone && last.upper >= bar) chosen.add(n - 1);
            return hi - lo + 1;
        }
        if (!top_done) Ops::estimate_block(run, ++b_hi, shared, e);
        if (!bottom_done) Ops::estimate_block(run, --b_lo, shared, e);
    }
}

int screen_portable(const ScreenRun& run, int hint, CandidateSet& chosen) {
    return screen_with<PortableOps>(run, hint, chosen);
}

#if HOUSEHOLD_HAS_AVX2_PATH
__attribute__((target("avx2"))) int screen_avx2(const ScreenRun& run, int hint, CandidateSet& chosen) {
    return screen_with<Avx2Ops>(run, hint, chosen);
}
#endif

} // namespace

int screen_candidates(const ScreenRun& run, int hint, CandidateSet& chosen) {
#if HOUSEHOLD_HAS_AVX2_PATH
    if (run.use_avx2) return screen_avx2(run, hint, chosen);
#endif
    return screen_portable(run, hint, chosen);
}
