// The default's window in registers against the general screen: wherever the
// window closes it must choose exactly the candidates the general screen
// chooses, and screen as many; so a changed margin, bar or slope test shows
// up as a different set even where both sets still find the same maximiser
// [exact:register-window].
#include "solver/search/inverse_root_window.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "solver/search/capital_search.h"
#include "tests/solver/search/kernel_checks.h"
#include "tests/solver/reference/screen_runs.h"
#include "tests/solver/search/search_inputs.h"

namespace {

#if HOUSEHOLD_HAS_AVX2_PATH
__attribute__((target("avx2"))) int window(const ScreenRun& run, int hint, CandidateSet& chosen) {
    return screen_avx2_inverse_root_window(run, hint, chosen);
}

// Continuations with many candidates within the margin of each other: a
// solved one, and ones whose values nearly offset the utility of every
// candidate (ties up to noise of the given size).
std::vector<double> near_ties(double cash, double noise, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> ev(CAP);
    for (int j = 0; j < CAP; ++j)
        ev[j] = -3.5 - crra_utility(cash - capital_level(j), DEFAULT_UTILITY) + noise * unit(rng);
    return ev;
}

TEST(InverseRootWindow, ChoosesWhatTheGeneralScreenChooses) {
    if (!kernel_path_available(KernelPath::avx2)) GTEST_SKIP() << "no AVX2 on this machine";
    std::mt19937_64 rng(test_seed());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long searches = 0, closed_at_answer = 0;
    const auto check = [&](const std::vector<double>& ev, double cash) {
        PreparedContinuation p;
        prepare_continuation_on(KernelPath::avx2, ev.data(), DEFAULT_UTILITY, p);
        for (int first : {0, static_cast<int>(ZERO_CAPITAL_INDEX)}) {
            ScreenRun run;
            if (!make_run(cash, first, p, run)) continue;
            const int start = first == 0 ? static_cast<int>(CAP_MIN) : 0;
            const int answer = literal_capital_search(cash, start, ev.data(), DEFAULT_UTILITY).choice - first;
            ++searches;
            for (int hint = -1; hint < run.count + 2; ++hint) {
                CandidateSet fast, general;
                const int screened = window(run, hint, fast);
                if (screened == 0) continue;
                if (hint == answer) ++closed_at_answer;
                EXPECT_EQ(screened, screen_inverse_root_candidates(run, hint, general));
                EXPECT_TRUE(fast.word[0] == general.word[0] && fast.word[1] == general.word[1])
                    << describe_cash(cash) << ", first " << first << ", hint " << hint;
            }
        }
    };
    for (double income : {2000.0, 25000.0, 90000.0})
        for (int periods : {1, 3, 8}) {
            const std::vector<double> ev = solved_continuation(income, 0.217, periods);
            for (double cash : stage_cash(income, 0.217)) check(ev, cash);
        }
    for (int trial = 0; trial < 300; ++trial) {
        const double cash = std::exp(std::log(2000.0) + unit(rng) * std::log(1e6 / 2000.0));
        check(near_ties(cash, trial % 3 == 0 ? 0.0 : trial % 3 == 1 ? 1e-12 : 1e-6, rng), cash);
    }
    // Hinted at the maximiser, the window closes for most searches, or this test shows little.
    EXPECT_GT(closed_at_answer, searches / 2) << closed_at_answer << " of " << searches;
}
#endif

} // namespace
