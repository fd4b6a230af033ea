/*
 * Searches next capital and transfer together by their total, the slot s = a + b, because all
 * pairs of one slot leave the same consumption and can share one utility. Preparation condenses
 * the two value vectors into one upper bound per slot; a search then drops slots by those bounds
 * and evaluates the pairs of the remaining ones exactly. A PreparedJoint must be filled before the
 * first search, which only reads it, so one preparation serves many cash amounts.
 */
#include "solver/joint_search.h"

#include <algorithm>
#include <cmath>

#include "solver/candidate_screening.h"

namespace {

constexpr int FIRST_INDEX = ZERO_CAPITAL_INDEX;  // neither k' nor t is ever a debt
constexpr int PAD = 4;                           // -infinity cells before the padded child values

struct SlotAmounts {
    alignas(32) double amount[JOINT_SLOT_ROOM];
};
constexpr SlotAmounts make_slot_amounts() {
    SlotAmounts s{};
    for (int i = 0; i < JOINT_SLOT_ROOM; ++i) s.amount[i] = CAP_STEP * i;
    return s;
}
constexpr SlotAmounts SLOTS = make_slot_amounts();

// The best pair so far; among equal values the smaller k', then the smaller t.
struct BestPair {
    double value = INFEASIBLE_VALUE;
    int next = -1; // offsets from FIRST_INDEX
    int transfer = -1;

    // Slots are visited by total, not in the literal scan's order, so ties need a rule to end on
    // the pair that scan meets first. If (2,1) in slot 3 and (1,3) in slot 4 tie, the later offer
    // (1,3) replaces the earlier one because its k' is smaller. The next >= 0 test keeps a value
    // equal to INFEASIBLE_VALUE from being accepted, as strict > does.
    void offer(double v, int next_offset, int transfer_offset) {
        if (v > value || (v == value && next >= 0 &&
                          (next_offset < next || (next_offset == next && transfer_offset < transfer))))
            *this = {v, next_offset, transfer_offset};
    }
    JointSearchResult result() const {
        if (next < 0) return {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
        return {value, FIRST_INDEX + next, FIRST_INDEX + transfer};
    }
};

// The scan as written, for cash where the slots do not hold.
template <class Counter>
JointSearchResult literal_scan(double cash, const PreparedJoint& p, Counter& counter) {
    JointSearchResult best{INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    for (int next = 0; cash >= static_cast<double>(next) && next <= CAP_MAX_TEST; next += 10000) {
        const double remaining = cash - next;
        for (int t = 0; remaining >= static_cast<double>(t) && t <= CAP_MAX_TEST; t += 10000) {
            counter.exact();
            // exact_slots adds in this same grouping, next + (transfer + utility); changing it in
            // one place would let the two disagree in the last bits.
            const double v = p.next_value[next / 10000] + (p.transfer_value[t / 10000] + crra_utility(remaining - t));
            if (v > best.value) best = {v, FIRST_INDEX + next / 10000, FIRST_INDEX + t / 10000};
        }
    }
    return best;
}

// All pairs of the chosen slots, exactly; one utility per slot.
template <class Counter>
JointSearchResult exact_slots(double cash, const PreparedJoint& p, const CandidateSet& chosen, Counter& counter) {
    BestPair best;
    chosen.for_each([&](int s) {
        counter.exact();
        // One subtraction replaces the scan's (cash - next) - t. The bits agree as long as the
        // spacing of doubles at cash divides 10000, since every difference is then exact.
        const double u = crra_utility(cash - SLOTS.amount[s]);
        // These limits keep both a and s - a within 0..JOINT_CHOICES - 1. For s = JOINT_CHOICES, a
        // runs from 1 to JOINT_CHOICES - 1 and the transfer offset falls from JOINT_CHOICES - 1 to
        // 1.
        const int first = std::max(0, s - (JOINT_CHOICES - 1)), last = std::min(JOINT_CHOICES - 1, s);
        for (int a = first; a <= last; ++a) best.offer(p.next_value[a] + (p.transfer_value[s - a] + u), a, s - a);
    });
    return best.result();
}

// The last slot s <= JOINT_SLOTS - 1 with cash >= 10000 s, for 0 <= cash <= SCREENED_CASH_LIMIT.
int last_affordable_slot(double cash) {
    // The reciprocal is rounded, so the guess can miss at a slot boundary; the loops settle it by
    // comparing with the amounts themselves. Cash 25000 gives 2.5, cut to 2, and both loops leave
    // it. The minimum is taken before the cast so that the int stays in range.
    int s = static_cast<int>(std::min(cash * (1.0 / CAP_STEP), JOINT_SLOTS - 1.0)); // a guess, corrected below
    while (s + 1 < JOINT_SLOTS && cash >= SLOTS.amount[s + 1]) ++s;
    while (!(cash >= SLOTS.amount[s])) --s;
    return s;
}

// slot_bound[s] = 2 + max over a + b = s of bound_next[a] + bound_transfer[b].
// No NaN reaches the max, which is exact, so the order of the reduction does not matter.
void slot_maxima_portable(const double bound_next[], const double bound_transfer[], double slot_bound[]) {
    // Slots too high for any pair have an empty range and keep -infinity.
    for (int s = 0; s < JOINT_SLOT_ROOM; ++s) {
        double best = -INFINITY;
        const int first = std::max(0, s - (JOINT_CHOICES - 1)), last = std::min(JOINT_CHOICES - 1, s);
#pragma omp simd reduction(max : best)
        for (int a = first; a <= last; ++a) best = std::max(best, bound_next[a] + bound_transfer[s - a]);
        slot_bound[s] = best + 2.0;
    }
}

#if HOUSEHOLD_HAS_AVX2_PATH
// Each pass adds one next capital a to four neighbouring transfers, covering slots s to s + 3.
// With s = 4 and a = 6 the load holds offsets -2 to 1: the two padding cells leave slots 4 and 5
// unchanged, while slots 6 and 7 get transfers 0 and 1.
__attribute__((target("avx2"))) void slot_maxima_avx2(const double bound_next[], const double bound_transfer[],
                                                      double slot_bound[]) {
    // Transfers padded with -infinity, so a four-slot block can read past both ends.
    double padded[PAD + JOINT_CHOICES + PAD];
    std::fill(padded, padded + PAD + JOINT_CHOICES + PAD, -INFINITY);
    std::copy(bound_transfer, bound_transfer + JOINT_CHOICES, padded + PAD);
    for (int s = 0; s < JOINT_SLOT_ROOM; s += 4) {
        __m256d best = _mm256_set1_pd(-INFINITY);
        for (int a = std::max(0, s - (JOINT_CHOICES - 1)); a <= std::min(JOINT_CHOICES - 1, s + 3); ++a)
            best = _mm256_max_pd(best, _mm256_add_pd(_mm256_set1_pd(bound_next[a]),
                                                     _mm256_loadu_pd(padded + PAD + s - a)));
        // The aligned store needs slot_bound on a 32-byte boundary and JOINT_SLOT_ROOM a multiple
        // of four.
        _mm256_store_pd(slot_bound + s, _mm256_add_pd(best, _mm256_set1_pd(2.0)));
    }
}
#endif

template <class Counter>
JointSearchResult search(bool use_avx2, double cash, const PreparedJoint& p, Counter& counter) {
    counter.searched();
    // Written as a negation so that NaN is turned away together with negative cash.
    if (!(cash >= 0.0)) return {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    if (!(cash <= screening::SCREENED_CASH_LIMIT)) return literal_scan(cash, p, counter);
    // At least 1, because slot 0 costs nothing and cash is non-negative here.
    const int count = last_affordable_slot(cash) + 1;
    CandidateSet chosen;
    if (p.literal_only) {
        // Without usable bounds every affordable slot is kept, still at one utility per slot.
        chosen.add_range(0, count - 1);
    } else {
        const ScreenRun run{cash, SLOTS.amount, p.slot_bound, count, p.slack, use_avx2};
        counter.screened(screen_candidates(run, -1, chosen));
    }
    return exact_slots(cash, p, chosen, counter);
}

} // namespace

// cv_column starts at own-capital index 0, debts included, not at the first transfer. In the
// layout of child_value_index a column with parent and family fixed has stride 1.
void prepare_joint_search_on(KernelPath path, const double ev[CAP], const double* cv_column, int cv_stride,
                             PreparedJoint& prepared) {
    double bound_next[JOINT_CHOICES], bound_transfer[JOINT_CHOICES];
    double largest_next = 0.0, largest_transfer = 0.0;
    prepared.literal_only = false;
    // A single unbounded entry in either vector switches all searches on this preparation to exact
    // evaluation. Entries that cannot win stay out of the largest magnitude, so they do not widen
    // the slack.
    const auto classify = [&](double e, double& bound, double& largest) {
        bound = screening::NEVER_WINS;
        switch (screening::entry_kind(e)) {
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
        prepared.transfer_value[i] = cv_column[(FIRST_INDEX + i) * cv_stride];
        classify(prepared.next_value[i], bound_next[i], largest_next);
        classify(prepared.transfer_value[i], bound_transfer[i], largest_transfer);
    }
    // A pair adds one entry of each vector, so the slack must cover the sum of both maxima:
    // magnitudes up to 3 and 2 give magnitude_slack(5).
    prepared.slack = screening::magnitude_slack(largest_next + largest_transfer);
#if HOUSEHOLD_HAS_AVX2_PATH
    if (runs_avx2(path)) return slot_maxima_avx2(bound_next, bound_transfer, prepared.slot_bound);
#endif
    (void)path;
    slot_maxima_portable(bound_next, bound_transfer, prepared.slot_bound);
}

void prepare_joint_search(const double ev[CAP], const double* cv_column, int cv_stride, PreparedJoint& prepared) {
    prepare_joint_search_on(fastest_kernel_path(), ev, cv_column, cv_stride, prepared);
}

JointSearchResult joint_search(double cash, const PreparedJoint& prepared) {
    Uncounted none;
    return search(fastest_kernel_path() == KernelPath::avx2, cash, prepared, none);
}

// The path may differ from the one used in preparation, since both slot maxima routines produce
// equal bounds.
JointSearchResult joint_search_on(KernelPath path, double cash, const PreparedJoint& prepared) {
    Uncounted none;
    return search(runs_avx2(path), cash, prepared, none);
}

JointSearchResult joint_search_counted(KernelPath path, double cash, const PreparedJoint& prepared,
                                       SearchCounts& counts) {
    Counted counter{counts};
    return search(runs_avx2(path), cash, prepared, counter);
}
