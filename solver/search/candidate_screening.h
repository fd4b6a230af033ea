// The screening shared by the capital and the joint search: which candidates
// need an exact evaluation, as a set of indices, and the counting policies.
// Why the bounds hold: docs/exact_searches.md.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/constants.h"
#include "solver/search/kernel_path.h"
#include "solver/payoffs.h"
#include "solver/search/search_screening.h"
#include "solver/search/utility_estimates.h"

// The longest run of candidates: the joint search's slots k' + t = 0 .. 2 * 600000.
constexpr int LONGEST_SCREENED_RUN = 2 * (CAP - ZERO_CAPITAL_INDEX) - 1;
// Estimates of a run in whole four-wide blocks.
constexpr int ESTIMATE_ROOM = (LONGEST_SCREENED_RUN + 3) / 4 * 4;
constexpr int CANDIDATE_BITS = 128;
static_assert(ESTIMATE_ROOM <= CANDIDATE_BITS, "a run's candidates must fit the candidate set");
static_assert(CAP <= LONGEST_SCREENED_RUN, "a capital search's run must fit the estimates");

// Candidate indices 0..127 as bits, visited in ascending order.
struct CandidateSet {
    std::uint64_t word[CANDIDATE_BITS / 64] = {0, 0};

    void add(int i) { word[i >> 6] |= std::uint64_t(1) << (i & 63); }
    void add_range(int first, int last) {
        for (int i = first; i <= last; ++i) add(i);
    }
    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (std::uint64_t bits = word[0]; bits != 0; bits &= bits - 1) visit(__builtin_ctzll(bits));
        for (std::uint64_t bits = word[1]; bits != 0; bits &= bits - 1) visit(64 + __builtin_ctzll(bits));
    }
};

// Counting policies: the production searches count nothing.
struct Uncounted {
    void searched() {}
    void screened(int) {}
    void exact() {}
    void power() {}
};
struct Counted {
    SearchCounts& counts;
    void searched() { ++counts.searches; }
    void screened(int n) { counts.screened += static_cast<std::uint64_t>(n); }
    void exact() { ++counts.exact; }
    void power() { ++counts.powers; }
};

// The exact utility of a candidate, counted: at the default risk aversion pow
// with its constant exponent, as crra_utility forms it; otherwise the
// shortcuts where they hold, and pow where they do not.
// crra_utility's operations at the default risk aversion, out of line: the
// rare case, kept from the registers of the searches that call it.
__attribute__((noinline, cold)) inline double inverse_root_utility_by_power(double c) {
    const double p = std::pow(c, -0.5);
    return (p - 1.0) / -0.5;
}
// [exact:root-shortcut]
struct InverseRootUtility {
    template <class Counter>
    double operator()(double c, Counter& counter) const {
        counter.exact();
        double value;
        if (screening::CERTIFY_ROOTS && inverse_root_without_power(c, screening::ROOT_CERTIFY_SPREAD, value))
            return value;
        counter.power();
        return inverse_root_utility_by_power(c);
    }
};
struct FormUtility {
    const SearchUtility& utility;
    template <class Counter>
    double operator()(double c, Counter& counter) const {
        counter.exact();
        double value;
        if (screening::USE_BOUNDS && utility_without_power(c, utility, value)) return value;
        counter.power();
        return crra_utility(c, utility.utility);
    }
};

// A run of candidates i = 0..count-1 (1 <= count <= LONGEST_SCREENED_RUN):
// candidate i consumes cash - amount[i], the amounts rising by CAP_STEP, and
// has bound entry bound[i] (its continuation + K, or NEVER_WINS); slack is the
// margin's constant part. amount and bound are readable three entries past
// count - 1, and cash is at most utility->screened_cash_limit.
struct ScreenRun {
    double cash;
    const double* amount;
    const double* bound;
    int count;
    double slack;
    bool use_avx2;
    const SearchUtility* utility;
    // Optional, for a search near a hint: per candidate, an upper bound of the
    // continuation's steepest rise per step to any later candidate, and a
    // lower bound of its gentlest fall per step from any earlier one.
    const double* rise_after = nullptr;
    const double* fall_before = nullptr;
    // Optional, for a capital search: the continuation values themselves
    // (readable like bound), so that a certified utility gives a candidate's
    // exact value during the screen.
    const double* value = nullptr;
};

// The first candidate of the window the register screens start a run of n
// candidates with, as the general screen places its first window: the whole
// run where it has one or two four-wide blocks, otherwise the hint's block and
// the neighbour nearer to it (blocks - 2 for a hint past the run); -1 where
// there is no hint or no slope bounds (has_slopes) to place it by.
inline int first_window_start(int n, int hint, bool has_slopes) {
    const int blocks = (n + 3) >> 2;
    if (blocks <= 2) return 0;
    if (hint < 0 || !has_slopes) return -1;
    return 4 * std::min(std::max(0, ((hint + 2) >> 2) - 1), blocks - 2);
}

// Adds to chosen the candidates that need an exact evaluation: all that may
// beat `floor`, an exact value already found before the run (INFEASIBLE_VALUE
// when none). With a hint (a candidate near the optimum) and the slopes, only a
// few around it are screened; otherwise, or hint < 0, all of them. Returns the
// number of candidates screened.
int screen_candidates(const ScreenRun& run, int hint, double floor, CandidateSet& chosen);
// The same for the default's inverse root (run.utility's form), with nothing found before the run.
int screen_inverse_root_candidates(const ScreenRun& run, int hint, CandidateSet& chosen);
