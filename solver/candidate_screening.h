// The screening shared by the capital and the joint search: which candidates
// need an exact evaluation, as a set of indices, and the counting policies.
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
    void add_range(int first, int last) {
        for (int i = first; i <= last; ++i) add(i);
    }
    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (std::uint64_t bits = word[0]; bits != 0; bits &= bits - 1) visit(__builtin_ctzll(bits));
        for (std::uint64_t bits = word[1]; bits != 0; bits &= bits - 1) visit(64 + __builtin_ctzll(bits));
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

// A run of candidates i = 0..count-1 (count >= 1): candidate i consumes
// cash - amount[i], the amounts rising by CAP_STEP, and has bound entry
// bound[i] (its continuation + 2, or NEVER_WINS); slack is the margin's
// constant part. amount and bound are readable three entries past count - 1,
// and cash is at most SCREENED_CASH_LIMIT.
struct ScreenRun {
    double cash;
    const double* amount;
    const double* bound;
    int count;
    double slack;
    bool use_avx2;
    // Optional, for a search near a hint: per candidate, an upper bound of the
    // continuation's steepest rise per step to any later candidate, and a
    // lower bound of its gentlest fall per step from any earlier one.
    const double* rise_after = nullptr;
    const double* fall_before = nullptr;
};

// Adds to chosen the candidates that need an exact evaluation: all that may
// win. With a hint (a candidate near the optimum) and the slopes, only a few
// around it are screened; otherwise, or hint < 0, all of them. Returns the
// number of candidates screened.
int screen_candidates(const ScreenRun& run, int hint, CandidateSet& chosen);
