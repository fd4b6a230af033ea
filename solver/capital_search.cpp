#include "solver/capital_search.h"

#include <algorithm>
#include <cmath>

#include "solver/screening_parts.h"

namespace {

// Grid amounts as doubles: amount[j] is the double the scan compares cash with.
struct GridAmounts {
    alignas(32) double amount[SCREENED_SLOTS];
};
constexpr GridAmounts make_grid_amounts() {
    GridAmounts g{};
    for (int j = 0; j < SCREENED_SLOTS; ++j) g.amount[j] = CAP_STEP * j + CAP_MIN;
    return g;
}
constexpr GridAmounts GRID = make_grid_amounts();

// The last index j <= CAP - 1 with cash >= amount[j], or first - 1 when none.
int last_affordable_index(double cash, int first) {
    if (!(cash >= GRID.amount[first])) return first - 1;
    if (cash >= CAP_MAX) return CAP - 1;
    int j = std::min(static_cast<int>((cash - CAP_MIN) / CAP_STEP), CAP - 1);
    while (j + 1 < CAP && cash >= GRID.amount[j + 1]) ++j;
    while (!(cash >= GRID.amount[j])) --j;
    return j;
}

// The literal scan over the chosen candidates, in ascending order.
template <class Counter>
SearchResult exact_scan(double cash, const PreparedContinuation& p, const CandidateSet& chosen, Counter& counter) {
    SearchResult best{INFEASIBLE_VALUE, NO_CHOICE};
    chosen.for_each([&](int j) {
        counter.exact();
        const double v = crra_utility(cash - GRID.amount[j]) + p.value[j];
        if (v > best.value) best = {v, j};
    });
    return best;
}

// upper[j] for j = first..last and the bar; an unscreenable candidate gets +infinity.
double screen_portable(double cash, int first, int last, const PreparedContinuation& p, double upper[]) {
    double bar = INFEASIBLE_VALUE;
    for (int j = first; j <= last; ++j) {
        const double c = cash - GRID.amount[j];
        if (!screening::screenable(c)) {
            upper[j] = INFINITY;
            continue;
        }
        const double y = 1.0 / std::sqrt(c);
        const double t = p.bound[j] - (y + y);
        const double margin = y * screening::MARGIN_PER_ROOT + p.slack;
        upper[j] = t + margin;
        bar = std::max(bar, t - margin);
    }
    return bar;
}

CandidateSet reaching_portable(int first, int last, const double upper[], double bar) {
    CandidateSet chosen;
    for (int j = first; j <= last; ++j)
        if (upper[j] >= bar) chosen.add(j);
    return chosen;
}

#if HOUSEHOLD_HAS_AVX2_PATH
__attribute__((target("avx2"))) double screen_avx2(double cash, int first, int last, const PreparedContinuation& p,
                                                   double upper[]) {
    const __m256d vcash = _mm256_set1_pd(cash);
    const __m256d vlast = _mm256_set1_pd(last);
    const __m256d per_root = _mm256_set1_pd(screening::MARGIN_PER_ROOT);
    const __m256d slack = _mm256_set1_pd(p.slack);
    const __m256d plus_inf = _mm256_set1_pd(INFINITY), minus_inf = _mm256_set1_pd(-INFINITY);
    __m256d bar = _mm256_set1_pd(INFEASIBLE_VALUE);
    for (int j = first; j <= last; j += 4) {
        const __m256d c = _mm256_sub_pd(vcash, _mm256_loadu_pd(GRID.amount + j));
        const __m256d candidate = _mm256_cmp_pd(lane_indices(j), vlast, _CMP_LE_OQ);
        const __m256d bounded = _mm256_and_pd(candidate, screenable(c));
        const __m256d y = root_estimate(c);
        const __m256d t = _mm256_sub_pd(_mm256_loadu_pd(p.bound + j), _mm256_add_pd(y, y));
        const __m256d margin = _mm256_add_pd(_mm256_mul_pd(y, per_root), slack);
        __m256d up = _mm256_blendv_pd(plus_inf, _mm256_add_pd(t, margin), bounded);
        up = _mm256_blendv_pd(minus_inf, up, candidate);
        _mm256_storeu_pd(upper + j, up);
        bar = _mm256_max_pd(bar, _mm256_blendv_pd(minus_inf, _mm256_sub_pd(t, margin), bounded));
    }
    return horizontal_max(bar);
}

__attribute__((target("avx2"))) CandidateSet reaching_avx2(int first, int last, const double upper[], double bar) {
    const __m256d vbar = _mm256_set1_pd(bar);
    CandidateSet chosen;
    for (int j = first; j <= last; j += 4)
        chosen.add_four(j, static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(upper + j), vbar, _CMP_GE_OQ))));
    return chosen;
}
#endif

template <class Counter>
SearchResult search(bool use_avx2, double cash, int start, const PreparedContinuation& p, Counter& counter) {
    counter.searched();
    const int first = (start - static_cast<int>(CAP_MIN)) / static_cast<int>(CAP_STEP);
    const int last = last_affordable_index(cash, first);
    if (last < first) return {INFEASIBLE_VALUE, NO_CHOICE};
    CandidateSet chosen;
    if (p.literal_only) {
        chosen.add_range(first, last);
        return exact_scan(cash, p, chosen, counter);
    }
    alignas(32) double upper[SCREENED_SLOTS];
    counter.screened(last - first + 1);
#if HOUSEHOLD_HAS_AVX2_PATH
    if (use_avx2) {
        const double bar = screen_avx2(cash, first, last, p, upper);
        return exact_scan(cash, p, reaching_avx2(first, last, upper, bar), counter);
    }
#endif
    (void)use_avx2;
    const double bar = screen_portable(cash, first, last, p, upper);
    return exact_scan(cash, p, reaching_portable(first, last, upper, bar), counter);
}

} // namespace

void prepare_continuation(const double ev[CAP], PreparedContinuation& prepared) {
    double largest = 0.0;
    prepared.literal_only = false;
    for (int j = 0; j < SCREENED_SLOTS; ++j) prepared.bound[j] = screening::NEVER_WINS;
    for (int j = 0; j < CAP; ++j) {
        prepared.value[j] = ev[j];
        switch (screening::entry_kind(ev[j])) {
        case screening::EntryKind::never_wins: break;
        case screening::EntryKind::unbounded: prepared.literal_only = true; break;
        case screening::EntryKind::bounded:
            prepared.bound[j] = ev[j] + 2.0;
            largest = std::max(largest, std::fabs(ev[j]));
            break;
        }
    }
    prepared.slack = screening::magnitude_slack(largest);
}

SearchResult capital_search(double cash, int start, const PreparedContinuation& ev) {
    Uncounted none;
    return search(fastest_kernel_path() == KernelPath::avx2, cash, start, ev, none);
}

SearchResult capital_search_on(KernelPath path, double cash, int start, const PreparedContinuation& ev) {
    Uncounted none;
    return search(runs_avx2(path), cash, start, ev, none);
}

SearchResult capital_search_counted(KernelPath path, double cash, int start, const PreparedContinuation& ev,
                                    SearchCounts& counts) {
    Counted counter{counts};
    return search(runs_avx2(path), cash, start, ev, counter);
}
