#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/constants.h"
#include "solver/parental_transfer.h"
#include "solver/payoffs.h"
#include "tests/solver/solved_model.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct JointCase {
    const char* name;
    double cash;
    double ev_bonus;  // added to ev at next-capital index 7
    double cv_bonus;  // added to cv at transfer index 7
    JointChoice expected;
};

} // namespace

TEST(JointSearch, AffordabilityAndTieBreaks) {
    const double u_half = crra_utility(10000.5);
    const JointCase cases[] = {
        {"nothing affordable at zero cash", 0.0, 0, 0, {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE}},
        {"nothing affordable in debt", -5.0, 0, 0, {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE}},
        {"small cash: no saving, no transfer", 9999.0, 5, 5, {crra_utility(9999.0), 6, 6}},
        {"zero consumption never wins", 10000.0, 5, 5, {crra_utility(10000.0), 6, 6}},
        // Saving 10000 or giving 10000 is worth the same: the smaller next capital wins.
        {"equal values: smaller next capital", 20000.5, 1.0, 1.0, {1.0 + u_half, 6, 7}},
        {"a transfer worth more than saving", 20000.5, 0.5, 1.0, {0.0 + (1.0 + u_half), 6, 7}},
        {"saving worth more than a transfer", 20000.5, 1.0, 0.5, {1.0 + (0.0 + u_half), 7, 6}},
    };
    for (const JointCase& c : cases) {
        double ev[CAP] = {}, cv[CAP] = {};
        ev[7] = c.ev_bonus;
        cv[7] = c.cv_bonus;
        const JointChoice got = joint_search(c.cash, ev, cv, 1);
        EXPECT_TRUE(same_bits(got.value, c.expected.value)) << c.name << ": " << got.value;
        EXPECT_EQ(got.next_capital, c.expected.next_capital) << c.name;
        EXPECT_EQ(got.transfer, c.expected.transfer) << c.name;
    }
}

TEST(JointSearch, MatchesTheLiteralDoubleLoop) {
    // The utility cache must not change a bit: compare with a search that calls the utility every time.
    double ev[CAP], cv[CAP * 2];
    for (int i = 0; i < CAP; ++i) ev[i] = 0.01 * std::sqrt(i + 1.0) - (i % 5 == 0 ? 0.003 : 0.0);
    for (int i = 0; i < CAP; ++i) cv[2 * i] = 0.012 * std::log(i + 2.0), cv[2 * i + 1] = NAN;
    for (double cash : {123456.789, 5.0e5 + 0.25, 999999.5, 64999.99999, 1.3e6}) {
        JointChoice ref{INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
        for (int next = 0; cash >= next && next <= CAP_MAX_TEST; next += 10000)
            for (int t = 0; (cash - next) >= t && t <= CAP_MAX_TEST; t += 10000) {
                const double v = ev[capital_index(next)] + (cv[2 * capital_index(t)] + crra_utility((cash - next) - t));
                if (v > ref.value) ref = {v, static_cast<int>(capital_index(next)), static_cast<int>(capital_index(t))};
            }
        const JointChoice got = joint_search(cash, ev, cv, 2);
        EXPECT_TRUE(same_bits(got.value, ref.value)) << cash;
        EXPECT_EQ(got.next_capital, ref.next_capital) << cash;
        EXPECT_EQ(got.transfer, ref.transfer) << cash;
    }
}

TEST(ParentalTransfer, ChildValuesMatchTheTermByTermSum) {
    const SolvedModel& m = solved_model();
    for (const auto& mn : {std::pair<int, int>{0, 0}, {6, 6}, {6, 66}, {35, 12}, {66, 66}}) {
        double by_parent[ABILITY_CELLS];
        child_values_at(m.sp, m.storage.value_school, 0, mn.first, mn.second, by_parent);
        for (int parent : {0, 1, 48, 171, 200, 342})
            EXPECT_TRUE(same_bits(by_parent[parent],
                                  child_value_reference(m.sp, m.storage.value_school, 0, parent, mn.first, mn.second)))
                << "parent " << parent << " m " << mn.first << " n " << mn.second;
    }
}

TEST(ParentalTransfer, StageIsThreadIndependentAndKeepsItsInvariants) {
    SolvedModel& m = solved_model();
    ModelStorage& st = m.storage;
    const int p = VIVOS_AGE;
    const std::size_t w0 = work_state(0, p, 0, 0, 0), w1 = work_state(0, p + 1, 0, 0, 0);
    // The stage rewrites period 6; keep the plain solution for the other tests.
    const std::vector<double> saved_value(st.value_work.begin() + w0, st.value_work.begin() + w1);
    const std::vector<short> saved_career(st.career_work.begin() + w0, st.career_work.begin() + w1);
    const std::vector<short> saved_capital(st.capital_work.begin() + w0 * SHOCK, st.capital_work.begin() + w1 * SHOCK);

    const std::vector<double> cv = child_values(m.sp, st.value_school, 0);
    std::vector<short> transfers[2];
    std::vector<double> values[2];
    std::vector<short> capitals[2];
    const int saved_threads = omp_get_max_threads();
    for (int run = 0; run < 2; ++run) {
        omp_set_num_threads(run == 0 ? 1 : 3);
        transfers[run] = make_transfer_work();
        solve_parental_transfer_cells(m.sp, st, transfers[run], cv, m.prices, 0, p);
        values[run].assign(st.value_work.begin() + w0, st.value_work.begin() + w1);
        capitals[run].assign(st.capital_work.begin() + w0 * SHOCK, st.capital_work.begin() + w1 * SHOCK);
    }
    omp_set_num_threads(saved_threads);
    EXPECT_EQ(std::memcmp(values[0].data(), values[1].data(), values[0].size() * sizeof(double)), 0);
    EXPECT_EQ(capitals[0], capitals[1]);
    EXPECT_EQ(transfers[0], transfers[1]);

    for (int cell = 0; cell < SOLVER_CELLS; ++cell)
        for (int x = 0; x < EXP_BUS_TYPE; ++x)
            for (int k = 0; k < CAP; ++k)
                for (int pair = 0; pair < TASTE_PAIRS; ++pair) {
                    const std::size_t e = work_state(0, p, cell, x, k) + pair;
                    const bool business_in_debt = st.career_work[e] != WORKER && k < 6;
                    for (int s = 0; s < SHOCK; ++s) {
                        const short next = st.capital_work[with_shock(e, s)];
                        const short given = transfers[0][transfer_at(0, cell, x, k, pair / SHOCK, pair % SHOCK, s)];
                        if (business_in_debt) {
                            ASSERT_EQ(next, 0);
                            ASSERT_EQ(given, 0);
                        } else {
                            ASSERT_TRUE((next == -1) == (given == -1)) << next << " " << given;
                            ASSERT_TRUE(next == -1 || next >= 6) << next;
                            ASSERT_TRUE(given == -1 || given >= 6) << given;
                        }
                    }
                }

    std::copy(saved_value.begin(), saved_value.end(), st.value_work.begin() + w0);
    std::copy(saved_career.begin(), saved_career.end(), st.career_work.begin() + w0);
    std::copy(saved_capital.begin(), saved_capital.end(), st.capital_work.begin() + w0 * SHOCK);
}
