// The continuation's expectation over career decisions, in vector lanes,
// against the literal sum over taste shocks with the decision written out by
// hand (tests/solver/reference/literal_decisions.h), so that a fault in
// career_decision's comparisons shows up wherever it changes a value.
#include "solver/decision_expectation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "solver/payoffs.h"
#include "solver/solution_views.h"
#include "tests/solver/reference/literal_decisions.h"
#include "tests/support/default_model.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

void expect_same_bits(const double fast[CAP], const double literal[CAP], const char* label) {
    for (int k = 0; k < CAP; ++k) {
        // NaN never compares equal, and its bits may depend on how the sum was formed, so only its
        // presence has to match.
        if (std::isnan(literal[k])) {
            EXPECT_TRUE(std::isnan(fast[k])) << label << " at " << k;
            continue;
        }
        // Compares bytes because 0.0 == -0.0 would hide a lost sign, and a tolerance would hide a
        // changed order of additions.
        EXPECT_EQ(std::memcmp(&fast[k], &literal[k], sizeof(double)), 0)
            << label << " at " << k << ": " << fast[k] << " vs " << literal[k];
    }
}

struct Fixture {
    StateOptions states[CAP];
    double tn[SHOCK], ti[SHOCK], pn[SHOCK], pi[SHOCK];
};

// Every decision (worker, either business, ties between each pair) and the
// values that break sums: infinities, NaN, the infeasible value, signed zeros.
Fixture tie_fixture(std::mt19937_64& rng) {
    Fixture f;
    const double special[] = {INF, -INF, NaN, INFEASIBLE_VALUE, 0.0, -0.0, 1e300};
    // Integers from -3 to 3 as values and taste shocks add without rounding, so exact ties are
    // common: a worker at 2 equals a business at 1 with shock 1. The pick gives a special value in
    // 7 of 20 cases.
    std::uniform_int_distribution<int> small(-3, 3), pick(0, 19);
    for (int k = 0; k < CAP; ++k)
        for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
            const int p = pick(rng);
            f.states[k].value[slot] = p < 7 ? special[p] : small(rng);
        }
    for (int s = 0; s < SHOCK; ++s) {
        f.tn[s] = small(rng), f.ti[s] = small(rng);
        // These weights do not sum to one and need not, as both sides use the same ones. Thirds,
        // sevenths and the like are inexact in binary, so summing in another order can show in the
        // last bits.
        f.pn[s] = 1.0 / (s + 3), f.pi[s] = 1.0 / (s + 7);
    }
    return f;
}

// The model's own taste grids and probabilities with values of a solved model's size.
Fixture model_fixture(std::mt19937_64& rng) {
    const ShockProcesses& sp = default_model().sp;
    Fixture f;
    std::uniform_real_distribution<double> value(-40.0, 2.0);
    for (int k = 0; k < CAP; ++k)
        for (int slot = 0; slot < OPTION_SLOTS; ++slot) f.states[k].value[slot] = value(rng);
    for (int s = 0; s < SHOCK; ++s) {
        f.tn[s] = sp.consump_n_grid[s], f.ti[s] = sp.consump_i_grid[s];
        f.pn[s] = sp.consump_n_prob[s], f.pi[s] = sp.consump_i_prob[s];
    }
    return f;
}

TEST(DecisionExpectationTest, EqualsTheLiteralSumBitForBit) {
    const double beta = 0.8149999976158142;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 rng(seed);
        const Fixture f = seed % 2 ? tie_fixture(rng) : model_fixture(rng);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        double fast[CAP], literal[CAP];
        for (int x = 0; x < 2; ++x) {
            decision_expectation(working_columns(f.states, x), f.tn, f.ti, f.pn, f.pi, beta, fast);
            literal_decision_expectation(f.states, incorp_slot_of_flag(x), false, f.tn, f.ti, f.pn, f.pi, beta,
                                         literal);
            expect_same_bits(fast, literal, x == 0 ? "working, flag 0" : "working, flag 1");
        }
        for (int bus = 0; bus < 3; ++bus) {
            decision_expectation(retirement_columns(f.states, bus), f.tn, f.ti, f.pn, f.pi, beta, fast);
            literal_decision_expectation(f.states, bus == 0 ? FIRST_SLOT : incorp_slot_of_business(bus), bus == 0,
                                         f.tn, f.ti, f.pn, f.pi, beta, literal);
            expect_same_bits(fast, literal, bus == 0 ? "pension" : "retired business");
        }
    }
}

} // namespace
