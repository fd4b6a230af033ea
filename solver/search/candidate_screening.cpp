// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/search/candidate_screening.h"

#include <algorithm>
#include <cmath>

#include "solver/search/form_block.h"
#include "solver/search/inverse_root_window.h"

namespace {

// Estimates of the candidates: t, the estimate of the value (bound + the
// utility's varying part), and aux, what it was formed from: 2y for the
// inverse root (y ~ c^-0.5), y ~ c^e for the other powers, L ~ log c for the
// log. t is -infinity past the candidates that share the margin (the lone last
// one and the lanes past the run), so whole blocks can be compared.
// exact holds the exact values of candidates whose utility the screen
// certifies [exact:certified], -infinity elsewhere; their t is then
// -infinity.
struct Estimates {
    alignas(32) double t[ESTIMATE_ROOM];
    alignas(32) double aux[ESTIMATE_ROOM];
    alignas(32) double exact[ESTIMATE_ROOM];
};

__attribute__((always_inline)) inline void store_lanes(double* p, const Lanes& v) { __builtin_memcpy(p, &v, sizeof v); }

// Block b is candidates 4b..4b+3; shared is the last candidate that shares the margin.
// Every other exponent: form_block's estimates (solver/search/form_block.h).
template <class Form>
__attribute__((always_inline)) inline void estimate_form_block(const ScreenRun& run, int b, int shared, Estimates& e) {
    const int i = 4 * b;
    const SearchUtility& u = *run.utility;
    const bool certifies = certifies_utilities(u, run.value != nullptr);
    const FormBlock block = form_block<Form>(run.cash, run.amount + i, run.bound + i,
                                             certifies ? run.value + i : nullptr, i, shared, u, certifies);
    store_lanes(e.aux + i, block.aux);
    store_lanes(e.exact + i, block.exact);
    store_lanes(e.t + i, block.t);
}

// The arithmetic of one path.
struct PortableOps {
    // The inverse root: aux = 2/sqrt(c), t = bound - aux.
    __attribute__((always_inline)) static void estimate_block(const ScreenRun& run, int b, int shared, Estimates& e) {
        for (int i = 4 * b; i < 4 * b + 4; ++i) {
            e.aux[i] = 2.0 / std::sqrt(run.cash - run.amount[i]);
            e.t[i] = i <= shared ? run.bound[i] - e.aux[i] : -INFINITY;
        }
    }
    template <class Form>
    __attribute__((always_inline)) static void estimate_form(const ScreenRun& run, int b, int shared, Estimates& e) {
        estimate_form_block<Form>(run, b, shared, e);
    }
    __attribute__((always_inline)) static double largest(const double* t, int b_lo, int b_hi) {
        double best = -INFINITY;
        for (int i = 4 * b_lo; i < 4 * b_hi + 4; ++i) best = std::max(best, t[i]);
        return best;
    }
    __attribute__((always_inline)) static void reaching(const double* t, int b_lo, int b_hi, double threshold,
                                                        CandidateSet& chosen) {
        for (int i = 4 * b_lo; i < 4 * b_hi + 4; ++i)
            if (t[i] >= threshold) chosen.add(i);
    }
};

#if HOUSEHOLD_HAS_AVX2_PATH
struct Avx2Ops {
    __attribute__((target("avx2"))) static void estimate_block(const ScreenRun& run, int b, int shared, Estimates& e) {
        const int i = 4 * b;
        const __m256d c = _mm256_sub_pd(_mm256_set1_pd(run.cash), _mm256_loadu_pd(run.amount + i));
        const __m256d two_root = twice_inverse_roots(c);
        const __m256d t = _mm256_sub_pd(_mm256_loadu_pd(run.bound + i), two_root);
        const __m256d lanes = _mm256_add_pd(_mm256_set1_pd(i), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
        const __m256d sharing = _mm256_cmp_pd(lanes, _mm256_set1_pd(shared), _CMP_LE_OQ);
        _mm256_store_pd(e.aux + i, two_root);
        _mm256_store_pd(e.t + i, _mm256_blendv_pd(_mm256_set1_pd(-INFINITY), t, sharing));
    }
    template <class Form>
    __attribute__((target("avx2"))) static void estimate_form(const ScreenRun& run, int b, int shared, Estimates& e) {
        estimate_form_block<Form>(run, b, shared, e);
    }
    __attribute__((target("avx2"))) static double largest(const double* t, int b_lo, int b_hi) {
        __m256d best = _mm256_max_pd(_mm256_load_pd(t + 4 * b_lo), _mm256_load_pd(t + 4 * b_hi));
        for (int b = b_lo + 1; b < b_hi; ++b) best = _mm256_max_pd(best, _mm256_load_pd(t + 4 * b));
        const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(best), _mm256_extractf128_pd(best, 1));
        return _mm_cvtsd_f64(_mm_max_sd(pair, _mm_unpackhi_pd(pair, pair)));
    }
    __attribute__((target("avx2"))) static std::uint64_t reaching_four(const double* t, int b, __m256d threshold) {
        return static_cast<std::uint64_t>(
            _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(t + 4 * b), threshold, _CMP_GE_OQ)));
    }
    __attribute__((target("avx2"))) static void reaching(const double* t, int b_lo, int b_hi, double threshold,
                                                         CandidateSet& chosen) {
        const __m256d vthreshold = _mm256_set1_pd(threshold);
        std::uint64_t low = 0, high = 0; // in registers: the loops carry no store
        int b = b_lo;
        for (; b <= b_hi && b < 16; ++b) low |= reaching_four(t, b, vthreshold) << (4 * b);
        for (; b <= b_hi; ++b) high |= reaching_four(t, b, vthreshold) << (4 * b - 64);
        chosen.word[0] |= low;
        chosen.word[1] |= high;
    }
};
#endif

// The last candidate, when it consumes less than SHARED_MARGIN_CONSUMPTION, with bounds of its
// own [exact:screen], and only where they are finite [exact:safety].
struct LastCandidate {
    bool alone = false;
    double upper = -INFINITY;
    double lower = -INFINITY;
};

// How the estimates of one form enter the bounds: the window's magnitude (an
// upper bound of every shared candidate's), the utility's slope per grid step
// CAP_STEP u'(c) at a candidate from below and from above, and the last
// candidate's own bounds.
struct InverseRootForm {
    static constexpr bool may_certify = false;
    static bool certifies(const ScreenRun&) { return false; }
    template <class Ops>
    static void estimate_block(const ScreenRun& run, int b, int shared, Estimates& e) {
        Ops::estimate_block(run, b, shared, e);
    }
    // The margin over the shared candidates lo..top [exact:margin]: Y = y(top) (1 + 2^-17) is at
    // least every y of the window (each within 2^-19 of its c^-0.5, which falls in c).
    static double margin(const ScreenRun& run, const Estimates& e, int, int top) {
        const double root = (0.5 * e.aux[top]) * (1.0 + 0x1p-17);
        return screening::MARGIN_PER_ROOT * root + run.slack;
    }
    // 10000 c^-1.5 = 10000 y^3, slope_slack 2^-16 [exact:window].
    static double slope_below(const ScreenRun&, const Estimates& e, int i) {
        const double y = 0.5 * e.aux[i];
        return (CAP_STEP * (y * y * y)) * (1.0 - 0x1p-16);
    }
    static double slope_above(const ScreenRun&, const Estimates& e, int i) {
        const double y = 0.5 * e.aux[i];
        return (CAP_STEP * (y * y * y)) * (1.0 + 0x1p-16);
    }
    static void bound_last(const ScreenRun& run, double c, LastCandidate& last) {
        if (!screening::screenable(c)) return;
        const double y = 1.0 / std::sqrt(c);
        const double t = run.bound[run.count - 1] - (y + y);
        const double margin = y * screening::MARGIN_PER_ROOT + run.slack;
        last.upper = t + margin;
        last.lower = t - margin;
    }
};

// Every other form, its estimate as Form forms it (form_block.h).
template <class Form>
struct GeneralForm {
    static constexpr bool may_certify = true;
    static bool certifies(const ScreenRun& run) { return certifies_utilities(*run.utility, run.value != nullptr); }
    template <class Ops>
    static void estimate_block(const ScreenRun& run, int b, int shared, Estimates& e) {
        Ops::template estimate_form<Form>(run, b, shared, e);
    }
    static double margin(const ScreenRun& run, const Estimates& e, int lo, int top) {
        return form_margin(*run.utility, run.slack, e.aux[lo], e.aux[top]);
    }
    static double slope_below(const ScreenRun& run, const Estimates& e, int i) {
        return form_slope(*run.utility, run.cash - run.amount[i], e.aux[i]) * (1.0 - run.utility->slope_slack);
    }
    static double slope_above(const ScreenRun& run, const Estimates& e, int i) {
        return form_slope(*run.utility, run.cash - run.amount[i], e.aux[i]) * (1.0 + run.utility->slope_slack);
    }
    static void bound_last(const ScreenRun& run, double c, LastCandidate& last) {
        const SearchUtility& u = *run.utility;
        if (!(c >= u.min_consumption && c <= u.max_consumption)) return;
        const double aux = screening_estimate_of(c, u);
        const double t = run.bound[run.count - 1] + (u.form == UtilityForm::logarithm ? aux : aux * u.scale);
        const double margin = u.margin_per_magnitude * (form_magnitude(u, aux) * u.magnitude_factor) + run.slack;
        last.upper = t + margin;
        last.lower = t - margin;
    }
};

template <class Form>
inline LastCandidate last_candidate(const ScreenRun& run) {
    LastCandidate last;
    const double c = run.cash - run.amount[run.count - 1];
    if (c >= screening::SHARED_MARGIN_CONSUMPTION) return last;
    last.alone = true;
    last.upper = INFINITY; // not screenable: exact
    Form::bound_last(run, c, last);
    return last;
}

// The window of blocks grows from the hint until every candidate outside it
// is shown to lose [exact:window]; every candidate whose upper bound reaches the bar is
// chosen [exact:screen].
template <class Ops, class Form>
__attribute__((always_inline)) inline int screen_with(const ScreenRun& run, int hint, double floor,
                                                      CandidateSet& chosen) {
    const int n = run.count;
    const LastCandidate last = last_candidate<Form>(run);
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
    for (int b = b_lo; b <= b_hi; ++b) Form::template estimate_block<Ops>(run, b, shared, e);
    const bool certifies = Form::certifies(run);

    for (;;) {
        const int lo = 4 * b_lo, hi = std::min(n - 1, 4 * b_hi + 3);
        const bool has_last = hi == n - 1;
        const int top = std::min(hi, shared); // the window's smallest consumption that shares the margin
        double bar = std::max(INFEASIBLE_VALUE, floor), margin = 0.0, best_exact = -INFINITY;
        if (top >= lo) {
            margin = Form::margin(run, e, lo, top);
            bar = std::max(bar, Ops::largest(e.t, b_lo, b_hi) - margin);
            if (Form::may_certify && certifies) bar = std::max(bar, best_exact = Ops::largest(e.exact, b_lo, b_hi));
        }
        if (has_last && last.alone) bar = std::max(bar, last.lower);
        // A candidate's upper bound: its exact value where certified.
        const auto below_bar = [&](int i) {
            if constexpr (Form::may_certify) return e.t[i] + margin < bar && (!certifies || e.exact[i] < bar);
            return e.t[i] + margin < bar;
        };

        const bool top_done = has_last || (below_bar(hi) && Form::slope_below(run, e, hi) >= run.rise_after[hi]);
        const bool bottom_done =
            lo == 0 || (lo <= top && below_bar(lo) && Form::slope_above(run, e, lo) <= run.fall_before[lo]);
        if (top_done && bottom_done) {
            if (top >= lo) Ops::reaching(e.t, b_lo, b_hi, bar - margin, chosen);
            // Of the certified candidates worth the bar, the first wins over the others.
            if (Form::may_certify && certifies && best_exact >= bar) {
                CandidateSet tied;
                Ops::reaching(e.exact, b_lo, b_hi, best_exact, tied);
                chosen.add(tied.word[0] != 0 ? __builtin_ctzll(tied.word[0]) : 64 + __builtin_ctzll(tied.word[1]));
            }
            if (has_last && last.alone && last.upper >= bar) chosen.add(n - 1);
            return hi - lo + 1;
        }
        if (!top_done) Form::template estimate_block<Ops>(run, ++b_hi, shared, e);
        if (!bottom_done) Form::template estimate_block<Ops>(run, --b_lo, shared, e);
    }
}

// One function per path and form, so that each inlines its own arithmetic.
__attribute__((flatten)) int screen_portable_inverse_root(const ScreenRun& run, int hint, double floor, CandidateSet& chosen) {
    return screen_with<PortableOps, InverseRootForm>(run, hint, floor, chosen);
}
__attribute__((flatten)) int screen_portable_general(const ScreenRun& run, int hint, double floor, CandidateSet& chosen) {
    return screen_with<PortableOps, GeneralForm<AnyForm>>(run, hint, floor, chosen);
}

#if HOUSEHOLD_HAS_AVX2_PATH
__attribute__((target("avx2"), flatten)) int screen_avx2_inverse_root(const ScreenRun& run, int hint, double floor,
                                                             CandidateSet& chosen) {
    return screen_with<Avx2Ops, InverseRootForm>(run, hint, floor, chosen);
}
// Each form's estimate fixed at compile time (form_block.h).
template <class Form>
__attribute__((target("avx2"), flatten)) int screen_avx2_general_as(const ScreenRun& run, int hint, double floor,
                                                                   CandidateSet& chosen) {
    return screen_with<Avx2Ops, GeneralForm<Form>>(run, hint, floor, chosen);
}
int screen_avx2_general(const ScreenRun& run, int hint, double floor, CandidateSet& chosen) {
    return visit_form(*run.utility, [&](auto form) {
        return screen_avx2_general_as<decltype(form)>(run, hint, floor, chosen);
    });
}
#endif

} // namespace

int screen_inverse_root_candidates(const ScreenRun& run, int hint, CandidateSet& chosen) {
#if HOUSEHOLD_HAS_AVX2_PATH
    if (run.use_avx2) return screen_avx2_inverse_root(run, hint, INFEASIBLE_VALUE, chosen);
#endif
    return screen_portable_inverse_root(run, hint, INFEASIBLE_VALUE, chosen);
}

int screen_candidates(const ScreenRun& run, int hint, double floor, CandidateSet& chosen) {
    const bool inverse_root = run.utility->form == UtilityForm::inverse_root;
#if HOUSEHOLD_HAS_AVX2_PATH
    if (run.use_avx2)
        return inverse_root ? screen_avx2_inverse_root(run, hint, floor, chosen) : screen_avx2_general(run, hint, floor, chosen);
#endif
    return inverse_root ? screen_portable_inverse_root(run, hint, floor, chosen)
                        : screen_portable_general(run, hint, floor, chosen);
}
