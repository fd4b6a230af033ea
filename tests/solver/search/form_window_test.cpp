// The other forms' window in registers against the general screen: wherever
// the window closes it must choose exactly the candidates the general screen
// chooses (the tied certified one included) and screen as many, at every
// tested risk aversion, hint and floor; so a changed margin, bar, certificate
// or slope test shows up as a different set even where both sets still find
// the same maximiser [exact:form-window].
// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/search/form_window.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "solver/search/capital_search.h"
#include "tests/solver/search/kernel_checks.h"
#include "tests/solver/reference/screen_runs.h"
#include "tests/solver/search/search_inputs.h"

namespace {

#if HOUSEHOLD_HAS_AVX2_PATH
// The window of the stages, each form's estimate fixed as the searches fix it.
template <class Form>
__attribute__((target("avx2"))) FormWindow window_as(const ScreenRun& run, int hint, double floor) {
    return form_window<Form>(run.cash, run.amount, run.bound, run.value, run.count, run.slack, run.rise_after,
                             run.fall_before, hint, floor, *run.utility);
}
FormWindow window(const ScreenRun& run, int hint, double floor) {
    return visit_form(*run.utility, [&](auto form) { return window_as<decltype(form)>(run, hint, floor); });
}

// Continuations whose values nearly offset the utility of every candidate.
std::vector<double> near_ties(double cash, double noise, const CrraUtility& utility, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> ev(CAP);
    for (int j = 0; j < CAP; ++j) {
        const double c = cash - capital_level(j);
        ev[j] = c > 0 ? -3.5 - crra_utility(c, utility) + noise * unit(rng) : NAN;
    }
    return ev;
}

TEST(FormWindow, ChoosesWhatTheGeneralScreenChooses) {
    if (!kernel_path_available(KernelPath::avx2)) GTEST_SKIP() << "no AVX2 on this machine";
    std::mt19937_64 rng(test_seed());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const CrraUtility& utility : tested_utilities()) {
        if (search_utility(utility).form == UtilityForm::inverse_root) continue;
        long searches = 0, closed_at_answer = 0, tied = 0;
        const auto check = [&](const std::vector<double>& ev, double cash) {
            PreparedContinuation p;
            prepare_continuation_on(KernelPath::avx2, ev.data(), utility, p);
            for (int first : {0, static_cast<int>(ZERO_CAPITAL_INDEX)}) {
                ScreenRun run;
                if (!make_run(cash, first, p, run)) continue;
                const int start = first == 0 ? static_cast<int>(CAP_MIN) : 0;
                const int answer = literal_capital_search(cash, start, ev.data(), utility).choice - first;
                ++searches;
                // Nothing found before the run, and a floor as a flat prefix or an exact value leaves one.
                for (double floor : {INFEASIBLE_VALUE, -3.5, 1e-3 * ev[first] - 3.5})
                    for (int hint = -1; hint < run.count + 2; ++hint) {
                        const FormWindow w = window(run, hint, floor);
                        if (w.screened == 0) continue;
                        if (hint == answer && floor == INFEASIBLE_VALUE) ++closed_at_answer;
                        CandidateSet general;
                        const CandidateSet& fast = w.chosen;
                        if (w.tied >= 0) ++tied;
                        EXPECT_EQ(w.screened, screen_candidates(run, hint, floor, general));
                        EXPECT_TRUE(fast.word[0] == general.word[0] && fast.word[1] == general.word[1])
                            << describe_utility(utility) << ", " << describe_cash(cash) << ", first " << first
                            << ", hint " << hint << ", floor " << floor;
                    }
            }
        };
        for (double income : {2000.0, 25000.0, 90000.0})
            for (int periods : {1, 3, 8}) {
                const std::vector<double> ev = solved_continuation(income, 0.217, periods, DEFAULT_DISCOUNT, utility);
                for (double cash : stage_cash(income, 0.217)) check(ev, cash);
            }
        for (int trial = 0; trial < 100; ++trial) {
            const double cash = std::exp(std::log(2000.0) + unit(rng) * std::log(1e6 / 2000.0));
            check(near_ties(cash, trial % 3 == 0 ? 0.0 : trial % 3 == 1 ? 1e-12 : 1e-6, utility, rng), cash);
        }
        // Hinted at the maximiser, the window closes for most searches, or this test shows little; not
        // where the flat region's tables would take the first candidates, or the estimate's margin is
        // wide (an exponent near 0 scales the estimate by 1/e).
        const SearchUtility form = search_utility(utility);
        if (!form.flat_tables && std::fabs(utility.exponent) > 1e-3) {
            EXPECT_GT(closed_at_answer, searches / 2) << describe_utility(utility) << ": " << closed_at_answer << " of "
                                                      << searches;
        }
        if (certifies_utilities(search_utility(utility), true)) {
            EXPECT_GT(tied, 0) << describe_utility(utility);
        }
    }
}
#endif

} // namespace
