#include "solver/search/joint_search.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "solver/search/candidate_screening.h"

namespace {

constexpr int FIRST_INDEX = ZERO_CAPITAL_INDEX;  // neither k' nor t is ever a debt
constexpr int PAD = 4;                           // -infinity cells before the padded child values

struct SlotAmounts {
    alignas(32) double amount[JOINT_SLOT_ROOM];
};
// Every entry is a whole multiple of 10000, at most 1230000 in the padding, so a double holds it
// without rounding.
constexpr SlotAmounts make_slot_amounts() {
    SlotAmounts s{};
    for (int i = 0; i < JOINT_SLOT_ROOM; ++i) s.amount[i] = CAP_STEP * i;
    return s;
}
constexpr SlotAmounts SLOTS = make_slot_amounts();

// Turns offsets from zero capital into grid indices. A negative offset means that no pair beat
// INFEASIBLE_VALUE, which can happen even when some pairs are affordable.
inline JointSearchResult result_of(const BestPair& best) {
    if (best.next < 0) return {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    return {best.value, FIRST_INDEX + best.next, FIRST_INDEX + best.transfer};
}

// The scan as written, for cash where the slots do not hold [exact:slots].
template <class Utility, class Counter>
JointSearchResult literal_scan(double cash, const PreparedJoint& p, const Utility& utility, Counter& counter) {
    JointSearchResult best{INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    for (int next = 0; cash >= static_cast<double>(next) && next <= CAP_MAX_TEST; next += 10000) {
        const double remaining = cash - next;
        for (int t = 0; remaining >= static_cast<double>(t) && t <= CAP_MAX_TEST; t += 10000) {
            // The parentheses fix the order of rounding. exact_slots adds in the same order, which
            // is needed for equal bits on both routes.
            const double v = p.next_value[next / 10000] + (p.transfer_value[t / 10000] + utility(remaining - t, counter));
            if (v > best.value) best = {v, FIRST_INDEX + next / 10000, FIRST_INDEX + t / 10000};
        }
    }
    return best;
}

// All pairs of the chosen slots (offsets from first_slot), exactly, after the
// best pair found before them; one utility per slot. The best pair is the
// largest value, then the smallest k', then the smallest t, whatever the order
// the pairs are offered in; within a slot t follows from k', so only the
// slot's largest value at its smallest k' needs offering [exact:slots].
template <class Utility, class Counter>
JointSearchResult exact_slots(double cash, const PreparedJoint& p, BestPair best, int first_slot,
                              const CandidateSet& chosen, const Utility& utility, Counter& counter) {
    chosen.for_each([&](int i) {
        const int s = first_slot + i;
        const double u = utility(cash - SLOTS.amount[s], counter);
        const int first = std::max(0, s - (JOINT_CHOICES - 1)), last = std::min(JOINT_CHOICES - 1, s);
        // The slot's best pair, its largest value at its smallest k' (as prepare_flat_pairs finds it).
        double largest = -INFINITY; // NaN never counts
        int at = -1;
        for (int a = first; a <= last; ++a) {
            const double v = p.next_value[a] + (p.transfer_value[s - a] + u);
            if (v > largest) largest = v, at = a;
        }
        if (at >= 0) best.offer(largest, at, s - at);
    });
    return result_of(best);
}

// The last slot s <= count - 1 whose consumption cash - 10000 s is in the flat region, or -1.
int last_flat_slot(double cash, int count, double flat_consumption) {
    // Slot 0 consumes the most, so if it is not flat, no slot is. The flat slots always form a
    // prefix.
    if (!(cash >= flat_consumption)) return -1;
    // With cash 55000 and flat consumption 22000 the guess is 3.3, cut to 3: slot 3 leaves 25000
    // and is flat, slot 4 leaves 15000 and is not. The two loops repair a guess that rounding put
    // off by one, and the min keeps the conversion within the int range.
    int s = static_cast<int>(std::min((cash - flat_consumption) * (1.0 / CAP_STEP), count - 1.0)); // a guess, corrected
    while (s + 1 < count && cash - SLOTS.amount[s + 1] >= flat_consumption) ++s;
    while (s >= 0 && !(cash - SLOTS.amount[s] >= flat_consumption)) --s;
    return s;
}

// The last slot s <= JOINT_SLOTS - 1 with cash >= 10000 s, for 0 <= cash <= SCREENED_CASH_LIMIT.
int last_affordable_slot(double cash) {
    // Cash 25000 gives slot 2, and cash above 1200000 is capped at slot 120. The downward loop
    // needs cash >= 0: it then stops at slot 0 at the latest, where otherwise it would run below
    // the table.
    int s = static_cast<int>(std::min(cash * (1.0 / CAP_STEP), JOINT_SLOTS - 1.0)); // a guess, corrected below
    while (s + 1 < JOINT_SLOTS && cash >= SLOTS.amount[s + 1]) ++s;
    while (!(cash >= SLOTS.amount[s])) --s;
    return s;
}

// slot_bound[s] = K + max over a + b = s of bound_next[a] + bound_transfer[b].
// No NaN reaches the max, which is exact, so the order of the reduction does not matter.
void slot_maxima_portable(const double bound_next[], const double bound_transfer[], double constant,
                          double slot_bound[]) {
    for (int s = 0; s < JOINT_SLOT_ROOM; ++s) {
        double best = -INFINITY;
        // The padding slots 121 to 123 have first > last, so they hold no pair and start and end
        // at -infinity before the constant is added.
        const int first = std::max(0, s - (JOINT_CHOICES - 1)), last = std::min(JOINT_CHOICES - 1, s);
#pragma omp simd reduction(max : best)
        for (int a = first; a <= last; ++a) best = std::max(best, bound_next[a] + bound_transfer[s - a]);
        slot_bound[s] = best + constant;
    }
}

#if HOUSEHOLD_HAS_AVX2_PATH
// Computes four neighbouring slots at once. The aligned store needs slot_bound on a 32-byte
// boundary and a slot room that is a multiple of four.
__attribute__((target("avx2"))) void slot_maxima_avx2(const double bound_next[], const double bound_transfer[],
                                                      double constant, double slot_bound[]) {
    // Transfers padded with -infinity, so a four-slot block can read past both ends.
    double padded[PAD + JOINT_CHOICES + PAD];
    std::fill(padded, padded + PAD + JOINT_CHOICES + PAD, -INFINITY);
    std::copy(bound_transfer, bound_transfer + JOINT_CHOICES, padded + PAD);
    for (int s = 0; s < JOINT_SLOT_ROOM; s += 4) {
        __m256d best = _mm256_set1_pd(-INFINITY);
        // For one a, the four lanes are the transfers s - a to s - a + 3, so lane i always belongs
        // to slot s + i. With s = 0 and a = 3 the load covers transfers -3 to 0: three lanes read
        // padding and only slot 3 gets a pair, (3, 0). The upper limit is s + 3 because the last
        // lane may need that a.
        for (int a = std::max(0, s - (JOINT_CHOICES - 1)); a <= std::min(JOINT_CHOICES - 1, s + 3); ++a)
            best = _mm256_max_pd(best, _mm256_add_pd(_mm256_set1_pd(bound_next[a]),
                                                     _mm256_loadu_pd(padded + PAD + s - a)));
        _mm256_store_pd(slot_bound + s, _mm256_add_pd(best, _mm256_set1_pd(constant)));
    }
}
#endif

// Handles the special cases in order: NaN or negative cash has no choice, and cash beyond the
// limit must leave before last_affordable_slot, whose contract excludes it.
template <class Utility, class Counter>
JointSearchResult search_with(bool use_avx2, double cash, const PreparedJoint& p, const Utility& utility,
                              Counter& counter) {
    counter.searched();
    if (!(cash >= 0.0)) return {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    if (!(cash <= screening::SCREENED_CASH_LIMIT) || !screening::USE_BOUNDS)
        return literal_scan(cash, p, utility, counter);
    // The default's inverse root has no flat region in reach: skipped at compile time.
    constexpr bool is_default = std::is_same_v<Utility, InverseRootUtility>;
    const int count = last_affordable_slot(cash) + 1;
    BestPair before; // the flat slots' best pair
    int first_slot = 0;
    if (!is_default && p.utility.flat_tables) {
        const int flat_last = last_flat_slot(cash, count, p.utility.flat_consumption);
        // The table replaces all utility evaluations for slots 0 to flat_last. If they are all the
        // affordable slots, nothing is left to screen and this pair is the answer.
        if (flat_last >= 0) before = p.flat_best[flat_last], first_slot = flat_last + 1;
    }
    CandidateSet chosen;
    if (first_slot < count) {
        if (p.literal_only || !(cash <= p.utility.screened_cash_limit)) {
            // Chosen offsets count from first_slot: with 5 affordable slots and first_slot 2, the
            // range 0..2 means slots 2 to 4.
            chosen.add_range(0, count - first_slot - 1);
        } else {
            // The run's arrays are shifted by first_slot to match those offsets. The general
            // screen also receives the flat prefix's best value as one to reach; on the default
            // route there is no prefix.
            const ScreenRun run{cash, SLOTS.amount + first_slot, p.slot_bound + first_slot, count - first_slot,
                                p.slack, use_avx2, &p.utility};
            counter.screened(is_default ? screen_inverse_root_candidates(run, -1, chosen)
                                        : screen_candidates(run, -1, before.value, chosen));
        }
    }
    return exact_slots(cash, p, before, first_slot, chosen, utility, counter);
}

// Picks the utility type once per search, so that the inner loops are compiled separately for the
// inverse root and for the other forms.
template <class Counter>
JointSearchResult search(bool use_avx2, double cash, const PreparedJoint& p, Counter& counter) {
    if (p.utility.form == UtilityForm::inverse_root) return search_with(use_avx2, cash, p, InverseRootUtility{}, counter);
    return search_with(use_avx2, cash, p, FormUtility{p.utility}, counter);
}

// flat_best[s]: the best pair of the slots 0..s, each pair worth fl(ev + fl(cv + K)),
// found slot by slot as exact_slots finds it [exact:flat].
void prepare_flat_pairs(PreparedJoint& p) {
    double given[JOINT_CHOICES];
    for (int b = 0; b < JOINT_CHOICES; ++b) given[b] = p.transfer_value[b] + p.utility.constant;
    BestPair best;
    for (int s = 0; s < JOINT_SLOTS; ++s) {
        const int first = std::max(0, s - (JOINT_CHOICES - 1)), last = std::min(JOINT_CHOICES - 1, s);
        double largest = -INFINITY; // NaN never counts
        int at = -1;
        for (int a = first; a <= last; ++a) {
            const double v = p.next_value[a] + given[s - a];
            if (v > largest) largest = v, at = a;
        }
        if (at >= 0) best.offer(largest, at, s - at);
        p.flat_best[s] = best;
    }
}

} // namespace

void prepare_joint_search_on(KernelPath path, const double ev[CAP], const double* cv_column,
                             const CrraUtility& utility, PreparedJoint& prepared) {
    prepared.utility = search_utility(utility);
    double bound_next[JOINT_CHOICES], bound_transfer[JOINT_CHOICES];
    double largest_next = 0.0, largest_transfer = 0.0;
    prepared.literal_only = false;
    const auto classify = [&](double e, double& bound, double& largest) {
        bound = screening::NEVER_WINS;
        switch (screening::entry_kind(e)) { // [exact:safety]
        case screening::EntryKind::never_wins: break;
        case screening::EntryKind::unbounded: prepared.literal_only = true; break;
        case screening::EntryKind::bounded:
            bound = e;
            largest = std::max(largest, std::fabs(e));
            break;
        }
    };
    for (int i = 0; i < JOINT_CHOICES; ++i) {
        prepared.next_value[i] = ev[FIRST_INDEX + i];
        prepared.transfer_value[i] = cv_column[FIRST_INDEX + i];
        classify(prepared.next_value[i], bound_next[i], largest_next);
        classify(prepared.transfer_value[i], bound_transfer[i], largest_transfer);
    }
    const double constant = prepared.utility.constant;
    prepared.slack = screening::magnitude_slack(largest_next + largest_transfer, constant);
    if (prepared.utility.flat_tables) prepare_flat_pairs(prepared);
#if HOUSEHOLD_HAS_AVX2_PATH
    if (runs_avx2(path)) return slot_maxima_avx2(bound_next, bound_transfer, constant, prepared.slot_bound);
#endif
    (void)path;
    slot_maxima_portable(bound_next, bound_transfer, constant, prepared.slot_bound);
}

void prepare_joint_search(const double ev[CAP], const double* cv_column, const CrraUtility& utility,
                          PreparedJoint& prepared) {
    prepare_joint_search_on(fastest_kernel_path(), ev, cv_column, utility, prepared);
}

JointSearchResult joint_search(double cash, const PreparedJoint& prepared) {
    Uncounted none;
    return search(fastest_kernel_path() == KernelPath::avx2, cash, prepared, none);
}

JointSearchResult joint_search_on(KernelPath path, double cash, const PreparedJoint& prepared) {
    Uncounted none;
    return search(runs_avx2(path), cash, prepared, none);
}

JointSearchResult joint_search_counted(KernelPath path, double cash, const PreparedJoint& prepared,
                                       SearchCounts& counts) {
    Counted counter{counts};
    return search(runs_avx2(path), cash, prepared, counter);
}
