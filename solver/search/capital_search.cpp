// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/search/capital_search.h"

#include <algorithm>
#include <cmath>

#include "solver/search/candidate_screening.h"
#include "solver/search/form_window.h"
#include "solver/search/inverse_root_window.h"
#include "solver/search/slope_bounds.h"

namespace {

// Grid amounts as doubles: amount[j] is the double the scan compares cash with.
struct GridAmounts {
    alignas(32) double amount[SCREENED_SLOTS];
};
constexpr GridAmounts make_grid_amounts() {
    GridAmounts g{};
    for (int j = 0; j < SCREENED_SLOTS; ++j) g.amount[j] = capital_level(j);
    return g;
}
constexpr GridAmounts GRID = make_grid_amounts();

// The last index j <= CAP - 1 with cash >= amount[j], or first - 1 when none.
// Below CAP_MAX the guess (cash - CAP_MIN)/CAP_STEP, rounded three times
// (relative error below 2^-51, so less than 3e-14 below 67), truncates to
// the index or one of its neighbours.
int last_affordable_index(double cash, int first) {
    if (!(cash >= GRID.amount[first])) return first - 1;
    if (cash >= CAP_MAX) return CAP - 1;
    int j = static_cast<int>((cash - CAP_MIN) * (1.0 / CAP_STEP)); // a guess, corrected below
    if (cash >= GRID.amount[j + 1]) return j + 1;
    return cash >= GRID.amount[j] ? j : j - 1;
}

// The last index j in first..last (affordable ones) whose consumption is in
// the flat region, or first - 1 when none: consumption falls as j rises [exact:flat].
int last_flat_index(double cash, int first, int last, double flat_consumption) {
    if (!(cash - GRID.amount[first] >= flat_consumption)) return first - 1;
    if (cash - GRID.amount[last] >= flat_consumption) return last;
    const double guess = (cash - flat_consumption - CAP_MIN) * (1.0 / CAP_STEP); // finite: cash is
    int j = static_cast<int>(std::min(std::max(guess, static_cast<double>(first)), static_cast<double>(last)));
    while (j < last && cash - GRID.amount[j + 1] >= flat_consumption) ++j;
    while (!(cash - GRID.amount[j] >= flat_consumption)) --j;
    return j;
}

// The slope bounds and flat tables for a search from the first index, where they were prepared.
const double* falls_from(const PreparedContinuation& p, int first) {
    return first == 0 ? p.fall_before[0] : first == ZERO_CAPITAL_INDEX ? p.fall_before[1] : nullptr;
}
const SearchResult* flat_table(const PreparedContinuation& p, int first) {
    if (!p.utility.flat_tables) return nullptr;
    return first == 0 ? p.flat_best[0] : first == ZERO_CAPITAL_INDEX ? p.flat_best[1] : nullptr;
}

// The candidates of one search that need an exact evaluation.
struct SearchPlan {
    int first;           // grid index of candidate 0 of the screened run
    bool affordable;     // some candidate is affordable
    SearchResult before; // the scan's state before the run: the flat candidates' best, or nothing
    CandidateSet chosen;
};

// The default's inverse root (Default true) has no flat region in reach and
// no certified utilities: its searches skip both at compile time.
// The plan is made in place: copying it out would load the candidate set
// across the edges of the screen's own store of it, which the processor
// cannot forward from the store and waits for.
// Fills the plan up to its screen; returns true when the run must be screened
// (with near, the hint as an offset into the run), false when the plan is complete.
template <bool Default, class Counter>
__attribute__((always_inline)) inline bool plan_run(bool use_avx2, double cash, int start,
                                                    const PreparedContinuation& p, int hint, Counter& counter,
                                                    SearchPlan& plan, ScreenRun& run, int& near) {
    counter.searched();
    const int first = (start - static_cast<int>(CAP_MIN)) / static_cast<int>(CAP_STEP);
    plan = SearchPlan{first, false, {INFEASIBLE_VALUE, NO_CHOICE}, {}};
    const int last = last_affordable_index(cash, first);
    if (last < first) return false;
    plan.affordable = true;
    if (!screening::USE_BOUNDS) {
        plan.chosen.add_range(0, last - first);
        return false;
    }
    if (const SearchResult* flat = Default ? nullptr : flat_table(p, first)) {
        const int flat_last = last_flat_index(cash, first, last, p.utility.flat_consumption);
        if (flat_last >= first) {
            plan.before = flat[flat_last];
            plan.first = flat_last + 1;
            if (plan.first > last) return false;
        }
    }
    const int count = last - plan.first + 1;
    if (p.literal_only || !(cash <= p.utility.screened_cash_limit)) { // [exact:safety]
        plan.chosen.add_range(0, count - 1);
        return false;
    }
    run = ScreenRun{cash, GRID.amount + plan.first, p.bound + plan.first, count, p.slack, use_avx2, &p.utility};
    if (!Default) run.value = p.value + plan.first;
    // A fall from any earlier index from first bounds the falls from the run's earlier candidates too.
    const double* falls = falls_from(p, first);
    if (falls != nullptr) run.rise_after = p.rise_after + plan.first, run.fall_before = falls + plan.first;
    near = hint < 0 ? -1 : std::min(std::max(hint, plan.first), last) - plan.first;
    return true;
}

template <bool Default, class Counter>
__attribute__((always_inline)) inline void plan(bool use_avx2, double cash, int start, const PreparedContinuation& p,
                                                int hint, Counter& counter, SearchPlan& plan) {
    ScreenRun run;
    int near;
    if (!plan_run<Default>(use_avx2, cash, start, p, hint, counter, plan, run, near)) return;
    counter.screened(Default ? screen_inverse_root_candidates(run, near, plan.chosen)
                             : screen_candidates(run, near, plan.before.value, plan.chosen));
}

// The literal scan over the chosen candidates, in ascending order, after the flat ones [exact:screen].
template <class Utility, class Counter>
SearchResult exact_scan(double cash, const PreparedContinuation& p, const SearchPlan& plan, const Utility& utility,
                        Counter& counter) {
    SearchResult best = plan.before;
    plan.chosen.for_each([&](int i) {
        const int j = plan.first + i;
        const double v = utility(cash - GRID.amount[j], counter) + p.value[j];
        if (v > best.value) best = {v, j};
    });
    return best;
}

template <bool Default, class Counter>
__attribute__((always_inline)) inline SearchResult finish(double cash, const PreparedContinuation& p,
                                                          const SearchPlan& plan, Counter& counter) {
    if (!plan.affordable) return {INFEASIBLE_VALUE, NO_CHOICE};
    if (Default) return exact_scan(cash, p, plan, InverseRootUtility{}, counter);
    return exact_scan(cash, p, plan, FormUtility{p.utility}, counter);
}

template <bool Default, class Counter>
SearchResult search_as(bool use_avx2, double cash, int start, const PreparedContinuation& p, int hint,
                       Counter& counter) {
    SearchPlan planned;
    plan<Default>(use_avx2, cash, start, p, hint, counter, planned);
    return finish<Default>(cash, p, planned, counter);
}

// Screening every search before evaluating any lets the exact evaluations of
// different searches overlap in the processor.
template <bool Default, class Counter>
void search_batch_as(bool use_avx2, const double cash[], int n, int start, const PreparedContinuation& p,
                     const int hint[], SearchResult found[], Counter& counter) {
    SearchPlan planned[SHOCK];
    for (int base = 0; base < n; base += SHOCK) {
        const int m = std::min(SHOCK, n - base);
        for (int s = 0; s < m; ++s)
            plan<Default>(use_avx2, cash[base + s], start, p, hint[base + s], counter, planned[s]);
        for (int s = 0; s < m; ++s) found[base + s] = finish<Default>(cash[base + s], p, planned[s], counter);
    }
}

#if HOUSEHOLD_HAS_AVX2_PATH
// The default's general path on AVX2, for the searches whose first window
// does not close: the window grown at its top in registers where the general
// screen would grow it so, its candidates' exact values from nothing found;
// otherwise the plan with the general screen and the exact scan. Out of line,
// so that the straight path below keeps its registers [exact:register-window].
template <class Counter>
__attribute__((target("avx2"), noinline)) SearchResult general_search_default_avx2(double cash, int start,
                                                                                 const PreparedContinuation& p,
                                                                                 int hint, Counter& counter);

// What the searches of one batch share: the run's arrays from its first
// candidate, where the default's straight path may run at all.
struct DefaultRun {
    int first;
    const double* amount;
    const double* bound;
    const double* value;
    const double* rise_after; // nullptr where the start has no slope bounds
    const double* fall_before;
    double slack;
    double cash_limit; // the straight path runs for cash up to this (NaN where it never runs)
};
inline DefaultRun default_run(const PreparedContinuation& p, int first) {
    const double* falls = falls_from(p, first);
    const bool straight = screening::USE_BOUNDS && !p.literal_only;
    return {first,
            GRID.amount + first,
            p.bound + first,
            p.value + first,
            falls != nullptr ? p.rise_after + first : nullptr,
            falls != nullptr ? falls + first : nullptr,
            p.slack,
            straight ? p.utility.screened_cash_limit : NAN};
}

template <class Counter>
SearchResult general_search_default_avx2(double cash, int start, const PreparedContinuation& p, int hint,
                                         Counter& counter) {
    const DefaultRun r = default_run(p, (start - static_cast<int>(CAP_MIN)) / static_cast<int>(CAP_STEP));
    const int last = last_affordable_index(cash, r.first);
    if (last >= r.first && cash <= r.cash_limit) {
        const InverseRootWindow w =
            grown_inverse_root_window(cash, r.amount, r.bound, last - r.first + 1, r.slack, r.rise_after,
                                      r.fall_before, hint < 0 ? -1 : std::max(hint - r.first, 0));
        if (w.screened != 0) {
            counter.searched();
            counter.screened(w.screened);
            SearchResult best{INFEASIBLE_VALUE, NO_CHOICE};
            w.chosen.for_each([&](int i) {
                const double v = InverseRootUtility{}(cash - r.amount[i], counter) + r.value[i];
                if (v > best.value) best = {v, r.first + i};
            });
            return best;
        }
    }
    return search_as<true>(true, cash, start, p, hint, counter);
}

// The default's screen on the AVX2 path where its first window closes
// (almost every search), in registers: no plan, candidate set or screen
// record [exact:register-window]. Returns false, having counted nothing, where the general path must
// run; otherwise either found holds the result (nothing affordable or no
// candidate reaching) and reaching is 0, or the candidates from + i of the
// bits i of reaching need their exact values, in ascending order from nothing
// found: the exact scan of the plan the general path makes.
template <class Counter>
__attribute__((target("avx2"), always_inline)) inline bool straight_screen_default_avx2(double cash,
                                                                                        const DefaultRun& r, int hint,
                                                                                        Counter& counter,
                                                                                        SearchResult& found, int& from,
                                                                                        unsigned& reaching) {
    const int last = last_affordable_index(cash, r.first);
    reaching = 0;
    found = {INFEASIBLE_VALUE, NO_CHOICE};
    if (last < r.first) {
        counter.searched();
        return true;
    }
    if (!(cash <= r.cash_limit)) return false;
    const InverseRootWindow w = inverse_root_window(cash, r.amount, r.bound, last - r.first + 1, r.slack, r.rise_after,
                                                    r.fall_before, hint < 0 ? -1 : std::max(hint - r.first, 0));
    if (w.screened == 0) return false;
    counter.searched();
    counter.screened(w.screened);
    from = w.lo;
    reaching = w.reaching;
    return true;
}

// The exact values of the reaching candidates, the first maximiser winning [exact:register-window].
template <class Counter>
__attribute__((target("avx2"), always_inline)) inline SearchResult straight_exact_default_avx2(
    double cash, const DefaultRun& r, int from, unsigned reaching, Counter& counter) {
    SearchResult best{INFEASIBLE_VALUE, NO_CHOICE};
    for (unsigned bits = reaching; bits != 0; bits &= bits - 1) {
        const int i = from + __builtin_ctz(bits);
        const double v = InverseRootUtility{}(cash - r.amount[i], counter) + r.value[i];
        if (v > best.value) best = {v, r.first + i};
    }
    return best;
}

// The same for the default on the AVX2 path: the straight path, and the
// general one where its window does not close. Screening every search of a
// batch before evaluating any lets the exact evaluations overlap in the processor.
template <class Counter>
__attribute__((target("avx2"))) void search_batch_default_avx2(const double cash[], int n, int start,
                                                               const PreparedContinuation& p, const int hint[],
                                                               SearchResult found[], Counter& counter) {
    const DefaultRun run = default_run(p, (start - static_cast<int>(CAP_MIN)) / static_cast<int>(CAP_STEP));
    for (int base = 0; base < n; base += SHOCK) {
        const int m = std::min(SHOCK, n - base);
        int from[SHOCK];
        unsigned reaching[SHOCK];
        for (int s = 0; s < m; ++s)
            if (!straight_screen_default_avx2(cash[base + s], run, hint[base + s], counter, found[base + s], from[s],
                                              reaching[s]))
                found[base + s] = general_search_default_avx2(cash[base + s], start, p, hint[base + s], counter);
        for (int s = 0; s < m; ++s)
            if (reaching[s] != 0)
                found[base + s] = straight_exact_default_avx2(cash[base + s], run, from[s], reaching[s], counter);
    }
}

// The other forms' general path on AVX2, out of line.
template <class Counter>
__attribute__((target("avx2"), noinline)) SearchResult general_search_form_avx2(double cash, int start,
                                                                              const PreparedContinuation& p, int hint,
                                                                              Counter& counter) {
    return search_as<false>(true, cash, start, p, hint, counter);
}

// One search of the other forms on the straight path, between its window and its exact values.
struct StraightForm {
    int first;           // the run's first candidate, after the flat ones
    SearchResult before; // the flat candidates' best, or nothing
    FormWindow window;
};

// The screen of a search at a form other than the default's where its first
// window closes: the plan of the general path (the flat candidates' best from
// the tables, the run after them) and the window of form_window, in
// registers. Returns false, having counted nothing, where the general path
// must run; otherwise found holds the result where nothing is left to
// evaluate, and the window its candidates [exact:form-window].
template <class Form, class Counter>
__attribute__((target("avx2"), always_inline)) inline bool straight_screen_form_avx2(
    double cash, int first, const double* falls, const SearchResult* flat, const PreparedContinuation& p, int hint,
    Counter& counter, SearchResult& found, StraightForm& straight) {
    straight.window.screened = 0;
    found = {INFEASIBLE_VALUE, NO_CHOICE};
    if (!screening::USE_BOUNDS) return false;
    const int last = last_affordable_index(cash, first);
    if (last < first) {
        counter.searched();
        return true;
    }
    straight.first = first;
    straight.before = {INFEASIBLE_VALUE, NO_CHOICE};
    if (flat != nullptr) {
        const int flat_last = last_flat_index(cash, first, last, p.utility.flat_consumption);
        if (flat_last >= first) {
            straight.before = flat[flat_last];
            straight.first = flat_last + 1;
            if (straight.first > last) {
                counter.searched();
                found = straight.before;
                return true;
            }
        }
    }
    if (p.literal_only || !(cash <= p.utility.screened_cash_limit)) return false;
    const int at = straight.first;
    straight.window = form_window<Form>(cash, GRID.amount + at, p.bound + at, p.value + at, last - at + 1, p.slack,
                                        falls != nullptr ? p.rise_after + at : nullptr,
                                        falls != nullptr ? falls + at : nullptr, hint < 0 ? -1 : std::max(hint - at, 0),
                                        straight.before.value, p.utility);
    if (straight.window.screened == 0) return false;
    counter.searched();
    counter.screened(straight.window.screened);
    return true;
}

// The exact values of the window's candidates in ascending order from the
// flat candidates' best, the first maximiser winning; the tied certified
// candidate's value is the window's [exact:form-window].
template <class Counter>
__attribute__((target("avx2"), always_inline)) inline SearchResult straight_exact_form_avx2(
    double cash, const PreparedContinuation& p, const StraightForm& straight, Counter& counter) {
    const FormWindow& w = straight.window;
    SearchResult best = straight.before;
    const FormUtility utility{p.utility};
    w.chosen.for_each([&](int i) {
        const int j = straight.first + i;
        double v;
        if (i == w.tied) {
            counter.exact();
            v = w.tied_value;
        } else {
            v = utility(cash - GRID.amount[j], counter) + p.value[j];
        }
        if (v > best.value) best = {v, j};
    });
    return best;
}

// The searches of a batch at the other forms on AVX2: every window first, then the exact values.
template <class Form, class Counter>
__attribute__((target("avx2"))) void search_batch_form_as(const double cash[], int n, int start,
                                                          const PreparedContinuation& p, const int hint[],
                                                          SearchResult found[], Counter& counter) {
    const int first = (start - static_cast<int>(CAP_MIN)) / static_cast<int>(CAP_STEP);
    const double* falls = falls_from(p, first);
    const SearchResult* flat = flat_table(p, first);
    for (int base = 0; base < n; base += SHOCK) {
        const int m = std::min(SHOCK, n - base);
        StraightForm straight[SHOCK];
        for (int s = 0; s < m; ++s)
            if (!straight_screen_form_avx2<Form>(cash[base + s], first, falls, flat, p, hint[base + s], counter,
                                                 found[base + s], straight[s]))
                found[base + s] = general_search_form_avx2(cash[base + s], start, p, hint[base + s], counter);
        for (int s = 0; s < m; ++s)
            if (straight[s].window.screened != 0)
                found[base + s] = straight_exact_form_avx2(cash[base + s], p, straight[s], counter);
    }
}

// Each form's estimate fixed at compile time (form_block.h).
template <class Counter>
__attribute__((noinline)) void search_batch_form_avx2(const double cash[], int n, int start, const PreparedContinuation& p, const int hint[],
                            SearchResult found[], Counter& counter) {
    visit_form(p.utility, [&](auto form) {
        search_batch_form_as<decltype(form)>(cash, n, start, p, hint, found, counter);
    });
}
#endif

template <class Counter>
__attribute__((noinline)) void search_batch_portable(const double cash[], int n, int start,
                                                     const PreparedContinuation& p, const int hint[],
                                                     SearchResult found[], Counter& counter) {
    if (p.utility.form == UtilityForm::inverse_root)
        return search_batch_as<true>(false, cash, n, start, p, hint, found, counter);
    search_batch_as<false>(false, cash, n, start, p, hint, found, counter);
}

// Every path out of line: a batch's call is a jump to its path.
template <class Counter>
void search_batch(bool use_avx2, const double cash[], int n, int start, const PreparedContinuation& p,
                  const int hint[], SearchResult found[], Counter& counter) {
#if HOUSEHOLD_HAS_AVX2_PATH
    if (use_avx2 && p.utility.form == UtilityForm::inverse_root)
        return search_batch_default_avx2(cash, n, start, p, hint, found, counter);
    if (use_avx2) return search_batch_form_avx2(cash, n, start, p, hint, found, counter);
#endif
    search_batch_portable(cash, n, start, p, hint, found, counter);
}

template <class Counter>
SearchResult search(bool use_avx2, double cash, int start, const PreparedContinuation& p, int hint, Counter& counter) {
#if HOUSEHOLD_HAS_AVX2_PATH
    if (use_avx2) {
        SearchResult found;
        if (p.utility.form == UtilityForm::inverse_root)
            search_batch_default_avx2(&cash, 1, start, p, &hint, &found, counter);
        else
            search_batch_form_avx2(&cash, 1, start, p, &hint, &found, counter);
        return found;
    }
#endif
    if (p.utility.form == UtilityForm::inverse_root) return search_as<true>(use_avx2, cash, start, p, hint, counter);
    return search_as<false>(use_avx2, cash, start, p, hint, counter);
}

// The literal scan's state after each index j from first, where every candidate is flat [exact:flat].
void prepare_flat_table(const PreparedContinuation& p, int first, SearchResult table[CAP]) {
    SearchResult best{INFEASIBLE_VALUE, NO_CHOICE};
    for (int j = first; j < CAP; ++j) {
        const double v = p.utility.constant + p.value[j];
        if (v > best.value) best = {v, j};
        table[j] = best;
    }
}

void prepare(const double ev[CAP], const CrraUtility& utility, PreparedContinuation& prepared) {
    prepared.utility = search_utility(utility);
    prepared.avx2 = fastest_kernel_path() == KernelPath::avx2;
    const double constant = prepared.utility.constant;
    double largest = 0.0;
    // A fall before index j is a rise after it in reverse; earlier indices
    // from 6 leave out the last six reversed ones.
    SlopeValues forward, reversed, reversed_from_six;
    std::fill(forward.x, forward.x + SLOPE_ROOM, -INFINITY);
    std::fill(reversed.x, reversed.x + SLOPE_ROOM, -INFINITY);
    std::fill(reversed_from_six.x, reversed_from_six.x + SLOPE_ROOM, -INFINITY);
    prepared.literal_only = false;
    for (int j = 0; j < SCREENED_SLOTS; ++j) prepared.bound[j] = screening::NEVER_WINS, prepared.value[j] = 0.0;
    for (int j = 0; j < CAP; ++j) {
        prepared.value[j] = ev[j];
        const screening::EntryKind kind = screening::entry_kind(ev[j]); // [exact:safety]
        if (kind == screening::EntryKind::unbounded) prepared.literal_only = true;
        if (kind != screening::EntryKind::bounded) continue;
        forward.x[j] = reversed.x[CAP - 1 - j] = ev[j];
        if (j >= ZERO_CAPITAL_INDEX) reversed_from_six.x[CAP - 1 - j] = ev[j];
        prepared.bound[j] = ev[j] + constant;
        largest = std::max(largest, std::fabs(ev[j]));
    }
    prepared.slack = screening::magnitude_slack(largest, constant); // [exact:margin]
    if (prepared.utility.flat_tables) {
        prepare_flat_table(prepared, 0, prepared.flat_best[0]);
        prepare_flat_table(prepared, ZERO_CAPITAL_INDEX, prepared.flat_best[1]);
    }

    // An index that cannot win certifies nothing. Each rounded slope is within
    // 2^-50 (E + 4) of the real one, and so are the bounds [exact:slope-bounds]; the
    // tolerance is 4 times that [exact:window].
    const double tolerance = 0x1p-48 * (largest + 4.0);
    double rises[CAP], falls[2][CAP];
    steepest_rises(forward, rises);
    steepest_rises(reversed, falls[0]);
    steepest_rises(reversed_from_six, falls[1]);
    for (int j = 0; j < CAP; ++j) {
        if (forward.x[j] == -INFINITY) {
            prepared.rise_after[j] = INFINITY;
            prepared.fall_before[0][j] = prepared.fall_before[1][j] = -INFINITY;
            continue;
        }
        const int r = CAP - 1 - j;
        prepared.rise_after[j] = rises[j] + tolerance;
        prepared.fall_before[0][j] = -falls[0][r] - tolerance;
        prepared.fall_before[1][j] = -falls[1][r] - tolerance;
    }
}

} // namespace

void prepare_continuation(const double ev[CAP], const CrraUtility& utility, PreparedContinuation& prepared) {
    prepare(ev, utility, prepared);
}

// Every path prepares alike (the slope bounds pick their lanes themselves).
void prepare_continuation_on(KernelPath, const double ev[CAP], const CrraUtility& utility,
                             PreparedContinuation& prepared) {
    prepare(ev, utility, prepared);
}

SearchResult capital_search(double cash, int start, const PreparedContinuation& ev, int hint) {
    Uncounted none;
    return search(ev.avx2, cash, start, ev, hint, none);
}

void capital_searches(const double cash[], int n, int start, const PreparedContinuation& ev, const int hint[],
                      SearchResult found[]) {
    Uncounted none;
    search_batch(ev.avx2, cash, n, start, ev, hint, found, none);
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
