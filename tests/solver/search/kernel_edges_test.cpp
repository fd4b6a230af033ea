// The kernels at the edges of their margins and tolerances, each against its
// plain reference: continuations planted with a candidate exactly tied with the
// best or 1.9 stated margins below it, on either side, in its block, across a
// block's edge and beyond the first window ([exact:margin], [exact:screen],
// [exact:window]); the prepared slope bounds against every rounded rise and fall
// plus the stated tolerance. The margins and the tolerance are the page's, written
// in the test, so one loosened below its rounding bound drops a candidate the
// page says the screen keeps, or a slope bound falls short.
// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <vector>

#include "solver/search/capital_search.h"
#include "solver/search/form_window.h"
#include "solver/search/inverse_root_window.h"
#include "solver/search/joint_search.h"
#include "tests/solver/reference/literal_searches.h"
#include "tests/solver/reference/literal_slope_bounds.h"
#include "tests/solver/reference/screen_runs.h"
#include "tests/solver/search/edge_continuations.h"
#include "tests/solver/search/kernel_checks.h"

namespace {

#if HOUSEHOLD_HAS_AVX2_PATH
// The register windows' chosen sets, where they close (0 screened where not).
__attribute__((target("avx2"))) int default_window(const ScreenRun& run, int hint, CandidateSet& chosen) {
    return screen_avx2_inverse_root_window(run, hint, chosen);
}
template <class Form>
__attribute__((target("avx2"))) FormWindow form_window_as(const ScreenRun& run, int hint) {
    return form_window<Form>(run.cash, run.amount, run.bound, run.value, run.count, run.slack, run.rise_after,
                             run.fall_before, hint, INFEASIBLE_VALUE, *run.utility);
}
int other_window(const ScreenRun& run, int hint, CandidateSet& chosen) {
    const FormWindow w = visit_form(*run.utility, [&](auto form) { return form_window_as<decltype(form)>(run, hint); });
    chosen = w.chosen;
    return w.screened;
}
#endif

bool has(const CandidateSet& set, int i) { return (set.word[i >> 6] >> (i & 63)) & 1; }

// The planted candidate, within 1.95 stated margins of the best (the screen's
// window holds both: the continuation rises too fast to close it between them),
// must be among the chosen of the general screen on both paths and of the
// register windows wherever they close, at every hint: the bar is the best lower
// bound, at most one margin below the best value. Where the best is certified its
// exact value may be the bar, and within 0.95 margins must be chosen. A certified
// planted candidate is exempt: its exact value stands for its bound.
// Returns whether the planted candidate was within that reach (and so checked).
bool expect_planted_chosen(const EdgeContinuation& edge, const CrraUtility& utility) {
    const SearchUtility u = search_utility(utility);
    const double largest = largest_entry(edge.ev);
    const double c_best = edge.cash - capital_level(edge.best), c_planted = edge.cash - capital_level(edge.planted);
    const double v_best = crra_utility(c_best, utility) + edge.ev[edge.best];
    const double v_planted = crra_utility(c_planted, utility) + edge.ev[edge.planted];
    // A last candidate that consumes too little to share the window's margin has one of its own,
    // and the bar may be its lower bound: within 0.95 of that margin it is chosen.
    const bool alone = c_planted < 1000.0;
    const double margin = alone ? stated_margin(u, c_planted, largest)
                                : std::max(stated_margin(u, c_best, largest), stated_margin(u, c_planted, largest));
    double certified;
    const bool certifies = certifies_utilities(u, true);
    if (certifies && utility_without_power(c_planted, u, certified)) return false;
    const double within = alone || (certifies && utility_without_power(c_best, u, certified)) ? 0.95 : 1.95;
    if (!(v_planted >= v_best - within * margin)) return false;
    for (KernelPath path : available_paths()) {
        PreparedContinuation p;
        prepare_continuation_on(path, edge.ev.data(), utility, p);
        ScreenRun run;
        if (!make_run(edge.cash, ZERO_CAPITAL_INDEX, p, run)) {
            ADD_FAILURE() << edge.label << ": no run to screen";
            continue;
        }
        run.use_avx2 = path == KernelPath::avx2;
        const int planted = edge.planted - ZERO_CAPITAL_INDEX;
        for (int hint = -1; hint < run.count + 2; ++hint) {
            CandidateSet general;
            if (u.form == UtilityForm::inverse_root)
                screen_inverse_root_candidates(run, hint, general);
            else
                screen_candidates(run, hint, INFEASIBLE_VALUE, general);
            EXPECT_TRUE(has(general, planted)) << edge.label << ", " << describe_utility(utility) << ", "
                                               << path_name(path) << ", general screen, hint " << hint;
#if HOUSEHOLD_HAS_AVX2_PATH
            if (path != KernelPath::avx2) continue;
            CandidateSet window;
            const int screened = u.form == UtilityForm::inverse_root ? default_window(run, hint, window)
                                                                     : other_window(run, hint, window);
            if (screened != 0) {
                EXPECT_TRUE(has(window, planted))
                    << edge.label << ", " << describe_utility(utility) << ", register window, hint " << hint;
            }
#endif
        }
    }
    return true;
}

// rise_after[j] is at least every rounded rise from j plus twice one rounding
// error (the page: every real rise less one error, plus four), fall_before[f][j]
// at most every rounded fall to j (from 0, or from zero capital) less as much.
void expect_slope_bounds_cover(const std::vector<double>& ev, const CrraUtility& utility, const std::string& label) {
    PreparedContinuation p;
    prepare_continuation(ev.data(), utility, p);
    if (p.literal_only) return;
    const double tolerance = 2.0 * rise_rounding_error(largest_entry(ev));
    for (int j = 0; j < CAP; ++j) {
        if (!may_win(ev[j])) continue;
        const double rise = literal_steepest_rise(ev, j);
        if (rise != -INFINITY) {
            EXPECT_GE(p.rise_after[j], rise + tolerance) << label << ", rise after " << j;
        }
        const int firsts[] = {0, ZERO_CAPITAL_INDEX};
        for (int f = 0; f < 2; ++f) {
            const double fall = literal_gentlest_fall(ev, j, firsts[f]);
            if (fall != INFINITY) {
                EXPECT_LE(p.fall_before[f][j], fall - tolerance) << label << ", fall before " << j;
            }
        }
    }
}

// The joint search over the same edge on its slots: saving planted as above
// near 101.25 (so each slot's best pair saves all), every transfer worth -100,
// so that the margin's constant part holds both columns' magnitudes. The planted
// slot within 1.95 stated margins of the best must be evaluated exactly beside
// it: two utilities at least. The joint screen certifies nothing; a flat prefix
// would take the slots before the screen. Returns whether it was checked.
bool expect_joint_planted_evaluated(const EdgeContinuation& capital_edge, const CrraUtility& utility, Planted how) {
    const SearchUtility u = search_utility(utility);
    if (u.flat_tables) return false;
    const double given_value = -100.0;
    const EdgeContinuation edge =
        edge_continuation(utility, capital_edge.cash, capital_edge.best, capital_edge.planted - capital_edge.best, how,
                          101.25, -given_value);
    const std::vector<double> given(CAP, given_value);
    std::vector<double> read(edge.ev.begin() + ZERO_CAPITAL_INDEX, edge.ev.end()); // the entries the slots read
    const double largest = largest_entry(read) - given_value;
    const double c_best = edge.cash - capital_level(edge.best), c_planted = edge.cash - capital_level(edge.planted);
    const double v_best = edge.ev[edge.best] + (given_value + crra_utility(c_best, utility));
    const double v_planted = edge.ev[edge.planted] + (given_value + crra_utility(c_planted, utility));
    const bool alone = c_planted < 1000.0;
    const double margin = alone ? stated_margin(u, c_planted, largest)
                                : std::max(stated_margin(u, c_best, largest), stated_margin(u, c_planted, largest));
    if (!(v_planted >= v_best - (alone ? 0.95 : 1.95) * margin)) return false;
    expect_joint_search_literal(edge.cash, edge.ev, given.data(), utility, edge.label + ", giving -100");
    for (KernelPath path : available_paths()) {
        PreparedJoint p;
        prepare_joint_search_on(path, edge.ev.data(), given.data(), utility, p);
        SearchCounts counts;
        joint_search_counted(path, edge.cash, p, counts);
        EXPECT_GE(counts.exact, 2u) << edge.label << ", " << describe_utility(utility) << ", " << path_name(path)
                                    << ": the planted slot was not evaluated";
    }
    return true;
}

TEST(KernelEdges, AtTheMarginsAndTolerances) {
    for (const CrraUtility& utility : tested_utilities()) {
        const std::vector<EdgeContinuation> edges = edge_continuations(utility);
        int planted_checked = 0, joint_checked = 0;
        for (const EdgeContinuation& edge : edges) {
            expect_capital_search_literal(edge.cash, 0, edge.ev, utility, edge.label);
            // The joint search sees the same values on its slots: saving only, then giving only.
            const std::vector<double> zero(CAP, 0.0);
            expect_joint_search_literal(edge.cash, edge.ev, zero.data(), utility, edge.label + ", saving");
            expect_joint_search_literal(edge.cash, zero, edge.ev.data(), utility, edge.label + ", giving");
            joint_checked += expect_joint_planted_evaluated(edge, utility, edge.how);
            planted_checked += expect_planted_chosen(edge, utility);
            expect_slope_bounds_cover(edge.ev, utility, edge.label);
            if (HasFailure()) return;
        }
        // Where the screen certifies no utility, every planted candidate is within reach (or the margins
        // went unchecked); where it certifies, most candidates are certified and need no margin.
        if (!certifies_utilities(search_utility(utility), true)) {
            EXPECT_EQ(planted_checked, static_cast<int>(edges.size())) << describe_utility(utility);
        }
        if (!search_utility(utility).flat_tables) {
            EXPECT_EQ(joint_checked, static_cast<int>(edges.size())) << describe_utility(utility) << ", joint search";
        }
    }
}

// A window whose edge meets a continuation sloped at the bound the stated slack
// allows must grow past it: from a hint near the run's start (window 0..7) with a
// rise after candidate 7 at the bound, and from a hint in the run's middle (window
// 12..19) with a fall before candidate 12 at the bound. Every path, against the
// literal scan, and more than the first window screened.
TEST(KernelEdges, WindowsGrowPastSlopesAtTheirBound) {
    struct Case {
        const char* label;
        int best, edge, hint; // run indices, from zero capital
        bool rise;
    };
    const Case cases[] = {{"a rise after the window's top", 3, 7, 3, true},
                          {"a fall before the window's bottom", 15, 12, 17, false}};
    for (const CrraUtility& utility : tested_utilities())
        for (double cash : {454321.0, 8.5e6})
            for (const Case& c : cases) {
                const int first = ZERO_CAPITAL_INDEX;
                const std::vector<double> ev =
                    slope_at_its_bound(utility, cash, first + c.best, first + c.edge, c.rise);
                const SearchResult want = literal_capital_search(cash, 0, ev.data(), utility);
                for (KernelPath path : available_paths()) {
                    PreparedContinuation p;
                    prepare_continuation_on(path, ev.data(), utility, p);
                    SearchCounts counts;
                    const SearchResult got = capital_search_counted(path, cash, 0, p, counts, first + c.hint);
                    const std::string where = std::string(c.label) + ", " + describe_utility(utility) + ", " +
                                              path_name(path) + ", " + describe_cash(cash);
                    EXPECT_TRUE(same_bits(got.value, want.value) && got.choice == want.choice)
                        << where << ": got (" << got.value << ", " << got.choice << "), literal (" << want.value
                        << ", " << want.choice << ")";
                    EXPECT_EQ(want.choice, first + c.best) << where;
                    if (!p.utility.flat_tables) {
                        EXPECT_GT(counts.screened, 8u) << where << ": the window closed at the slope's bound";
                    }
                }
            }
}

} // namespace
