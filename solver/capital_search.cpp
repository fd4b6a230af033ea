#include "solver/capital_search.h"

#include <algorithm>
#include <cmath>

#include "solver/candidate_screening.h"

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
    int j = std::min(static_cast<int>((cash - CAP_MIN) * (1.0 / CAP_STEP)), CAP - 1); // a guess, corrected below
    while (j + 1 < CAP && cash >= GRID.amount[j + 1]) ++j;
    while (!(cash >= GRID.amount[j])) --j;
    return j;
}

// The literal scan over the chosen candidates (offsets from first), in ascending order.
template <class Counter>
SearchResult exact_scan(double cash, const PreparedContinuation& p, int first, const CandidateSet& chosen,
                        Counter& counter) {
    SearchResult best{INFEASIBLE_VALUE, NO_CHOICE};
    chosen.for_each([&](int i) {
        const int j = first + i;
        counter.exact();
        const double v = crra_utility(cash - GRID.amount[j]) + p.value[j];
        if (v > best.value) best = {v, j};
    });
    return best;
}

// The slope bounds for a search from the first index, where they were prepared.
const double* falls_from(const PreparedContinuation& p, int first) {
    return first == 0 ? p.fall_before[0] : first == 6 ? p.fall_before[1] : nullptr;
}

// The candidates of one search that need an exact evaluation.
struct SearchPlan {
    int first;          // grid index of candidate 0
    bool affordable;    // some candidate is affordable
    CandidateSet chosen;
};

template <class Counter>
SearchPlan plan(bool use_avx2, double cash, int start, const PreparedContinuation& p, int hint, Counter& counter) {
    counter.searched();
    SearchPlan plan{(start - static_cast<int>(CAP_MIN)) / static_cast<int>(CAP_STEP), false, {}};
    const int first = plan.first;
    const int last = last_affordable_index(cash, first);
    if (last < first) return plan;
    plan.affordable = true;
    const int count = last - first + 1;
    if (p.literal_only || !(cash <= screening::SCREENED_CASH_LIMIT)) {
        plan.chosen.add_range(0, count - 1);
        return plan;
    }
    ScreenRun run{cash, GRID.amount + first, p.bound + first, count, p.slack, use_avx2};
    const double* falls = falls_from(p, first);
    if (falls != nullptr) run.rise_after = p.rise_after + first, run.fall_before = falls + first;
    const int near = hint < 0 ? -1 : std::min(std::max(hint, first), last) - first;
    counter.screened(screen_candidates(run, near, plan.chosen));
    return plan;
}

template <class Counter>
SearchResult search(bool use_avx2, double cash, int start, const PreparedContinuation& p, int hint, Counter& counter) {
    const SearchPlan planned = plan(use_avx2, cash, start, p, hint, counter);
    if (!planned.affordable) return {INFEASIBLE_VALUE, NO_CHOICE};
    return exact_scan(cash, p, planned.first, planned.chosen, counter);
}

// Screening every search before evaluating any lets the exact evaluations of
// different searches overlap in the processor.
template <class Counter>
void search_batch(bool use_avx2, const double cash[], int n, int start, const PreparedContinuation& p,
                  const int hint[], SearchResult found[], Counter& counter) {
    SearchPlan planned[SHOCK];
    for (int base = 0; base < n; base += SHOCK) {
        const int m = std::min(SHOCK, n - base);
        for (int s = 0; s < m; ++s) planned[s] = plan(use_avx2, cash[base + s], start, p, hint[base + s], counter);
        for (int s = 0; s < m; ++s)
            found[base + s] = planned[s].affordable ? exact_scan(cash[base + s], p, planned[s].first, planned[s].chosen, counter)
                                                    : SearchResult{INFEASIBLE_VALUE, NO_CHOICE};
    }
}

} // namespace

// Slopes per grid step between two indices d apart are formed with 1/d.
struct InverseDistances {
    double of[CAP];
};
constexpr InverseDistances make_inverse_distances() {
    InverseDistances inv{};
    for (int d = 1; d < CAP; ++d) inv.of[d] = 1.0 / d;
    return inv;
}
constexpr InverseDistances INVERSE = make_inverse_distances();

// The largest and the smallest slope(i) for i in [begin, end), with four
// chains so the comparisons do not wait on each other.
template <typename Slope>
double steepest(int begin, int end, Slope&& slope) {
    double best[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    int i = begin;
    for (; i + 4 <= end; i += 4)
        for (int l = 0; l < 4; ++l) best[l] = std::max(best[l], slope(i + l));
    for (; i < end; ++i) best[0] = std::max(best[0], slope(i));
    return std::max(std::max(best[0], best[1]), std::max(best[2], best[3]));
}
template <typename Slope>
double gentlest(int begin, int end, Slope&& slope) {
    return -steepest(begin, end, [&](int i) { return -slope(i); });
}

void prepare_continuation(const double ev[CAP], PreparedContinuation& prepared) {
    double largest = 0.0;
    bool bounded[CAP];
    prepared.literal_only = false;
    for (int j = 0; j < SCREENED_SLOTS; ++j) prepared.bound[j] = screening::NEVER_WINS;
    for (int j = 0; j < CAP; ++j) {
        prepared.value[j] = ev[j];
        const screening::EntryKind kind = screening::entry_kind(ev[j]);
        bounded[j] = kind == screening::EntryKind::bounded;
        if (kind == screening::EntryKind::unbounded) prepared.literal_only = true;
        if (!bounded[j]) continue;
        prepared.bound[j] = ev[j] + 2.0;
        largest = std::max(largest, std::fabs(ev[j]));
    }
    prepared.slack = screening::magnitude_slack(largest);

    // Entries that cannot win are left out (as -infinity, which no max or min
    // below takes); an index that cannot win certifies nothing. Each rounded
    // slope is within 2^-50 (E + 4) of the real one; the tolerance is 4 times that.
    double usable[CAP];
    for (int j = 0; j < CAP; ++j) usable[j] = bounded[j] ? ev[j] : -INFINITY;
    const double tolerance = 0x1p-48 * (largest + 4.0);
    for (int j = 0; j < CAP; ++j) {
        prepared.rise_after[j] = INFINITY;
        prepared.fall_before[0][j] = prepared.fall_before[1][j] = -INFINITY;
        if (!bounded[j]) continue;
        const auto rise = [&](int later) { return (usable[later] - ev[j]) * INVERSE.of[later - j]; };
        const auto fall = [&](int earlier) { return (ev[j] - usable[earlier]) * INVERSE.of[j - earlier]; };
        prepared.rise_after[j] = steepest(j + 1, CAP, rise) + tolerance;
        const double fall_from_six = gentlest(6, j, fall);
        prepared.fall_before[1][j] = fall_from_six - tolerance;
        prepared.fall_before[0][j] = std::min(fall_from_six, gentlest(0, std::min(j, 6), fall)) - tolerance;
    }
}

SearchResult capital_search(double cash, int start, const PreparedContinuation& ev, int hint) {
    Uncounted none;
    return search(fastest_kernel_path() == KernelPath::avx2, cash, start, ev, hint, none);
}

void capital_searches(const double cash[], int n, int start, const PreparedContinuation& ev, const int hint[],
                      SearchResult found[]) {
    Uncounted none;
    search_batch(fastest_kernel_path() == KernelPath::avx2, cash, n, start, ev, hint, found, none);
}

void capital_searches_on(KernelPath path, const double cash[], int n, int start, const PreparedContinuation& ev,
                         const int hint[], SearchResult found[]) {
    Uncounted none;
    search_batch(runs_avx2(path), cash, n, start, ev, hint, found, none);
}

SearchResult capital_search_on(KernelPath path, double cash, int start, const PreparedContinuation& ev, int hint) {
    Uncounted none;
    return search(runs_avx2(path), cash, start, ev, hint, none);
}

SearchResult capital_search_counted(KernelPath path, double cash, int start, const PreparedContinuation& ev,
                                    SearchCounts& counts, int hint) {
    Counted counter{counts};
    return search(runs_avx2(path), cash, start, ev, hint, counter);
}
