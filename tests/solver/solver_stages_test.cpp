#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/constants.h"
#include "solver/payoffs.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"
#include "tests/solver/solved_model.h"

namespace {

template <typename T>
std::vector<T> slice(const std::vector<T>& array, std::size_t begin, std::size_t end) {
    return std::vector<T>(array.begin() + begin, array.begin() + end);
}

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

struct ThreadCount {
    int saved = omp_get_max_threads();
    explicit ThreadCount(int n) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(saved); }
};

// The state-by-state reading of the working-age problem, without the shared
// work the kernel hoists out of its loops: the reference for one stored state.
struct ReferenceState {
    double value;
    int career;
    int capital[SHOCK];
};

ReferenceState working_age_reference(const SolvedModel& m, int age, int edu, int em, int ub, int ib, int x, int k,
                                     int cn, int ci) {
    const ShockProcesses& sp = m.sp;
    const ModelStorage& st = m.storage;
    const int cell = solver_cell(edu, em, ub, ib);
    const double w = m.prices.wage, r = m.prices.interest_rate;
    double ev[3][CAP];
    for (int b = 0; b < 3; ++b) {
        const double* block = age == 8 ? &st.value_retire[retire_state(0, 9, cell, b, 0)]
                                       : &st.value_work[work_state(0, age + 1, cell, b == INCORP ? 1 : 0, 0)];
        taste_expectation(block, sp.consump_n_prob, sp.consump_i_prob, BETA, ev[b]);
    }
    double best[SHOCK];
    int polW[SHOCK], polN[SHOCK] = {}, polI[SHOCK] = {};
    for (int s = 0; s < SHOCK; ++s) {
        const double cash = worker_cash_on_hand(k, r, worker_earnings(sp.abi_em_grid[em], edu, age, sp.w_shock_grid[s], w));
        const SearchResult f = capital_search(cash, 0, ev[WORKER]);
        best[s] = f.value, polW[s] = f.choice;
    }
    const double vW = shock_expectation(best, sp.w_shock_prob);
    double vN = NO_BUSINESS_VALUE, vI = NO_BUSINESS_VALUE;
    if (capital_level(k) >= 0) {
        for (int s = 0; s < SHOCK; ++s) {
            const double z = business_productivity(NON_INCORP, sp.abi_ub_grid[ub], sp.abi_em_grid[em], edu, age, sp.n_shock_grid[s]);
            const double kb = business_capital(NON_INCORP, z, r, k);
            const SearchResult f = capital_search(business_cash_on_hand(NON_INCORP, k, kb, z, r, false), 0, ev[NON_INCORP]);
            best[s] = f.value, polN[s] = f.choice;
        }
        vN = shock_expectation(best, sp.n_shock_prob);
        for (int s = 0; s < SHOCK; ++s) {
            const double z = business_productivity(INCORP, sp.abi_ib_grid[ib], sp.abi_em_grid[em], edu, age, sp.i_shock_grid[s]);
            const double kb = business_capital(INCORP, z, r, k);
            const SearchResult f = capital_search(business_cash_on_hand(INCORP, k, kb, z, r, x == 0), 0, ev[INCORP]);
            best[s] = f.value, polI[s] = f.choice;
        }
        vI = shock_expectation(best, sp.i_shock_prob);
    }
    const CareerChoice c = career_decision(vW, vN, vI, sp.consump_n_grid[cn], sp.consump_i_grid[ci]);
    ReferenceState ref{c.value, c.career, {}};
    const int* pol = c.career == WORKER ? polW : c.career == NON_INCORP ? polN : polI;
    for (int s = 0; s < SHOCK; ++s) ref.capital[s] = pol[s];
    return ref;
}

ReferenceState retirement_reference(const SolvedModel& m, int p, int edu, int em, int ub, int ib, int bus, int k,
                                    int cn, int ci) {
    const ShockProcesses& sp = m.sp;
    const ModelStorage& st = m.storage;
    const int cell = solver_cell(edu, em, ub, ib);
    const double w = m.prices.wage, r = m.prices.interest_rate;
    double ev[3][CAP] = {};
    if (p < 16)
        for (int t = 0; t < 3; ++t)
            taste_expectation(&st.value_retire[retire_state(0, p + 1, cell, t, 0)], sp.consump_n_prob, sp.consump_i_prob,
                              static_cast<double>(ZETA[p - 9] * BETA), ev[t]);
    const double cashP = retiree_cash_on_hand(k, r, pension_income(sp.abi_em_grid[em], edu, w));
    const SearchResult pension = p == 16 ? SearchResult{crra_utility(cashP), 4} : capital_search(cashP, 0, ev[0]);
    if (bus == 0) return {pension.value, RETIRE, {pension.choice, pension.choice, pension.choice, pension.choice,
                                                  pension.choice, pension.choice, pension.choice}};
    double vN = NO_BUSINESS_VALUE, vI = NO_BUSINESS_VALUE, best[SHOCK];
    int polN[SHOCK] = {}, polI[SHOCK] = {};
    if (capital_level(k) >= 0) {
        for (int career : {NON_INCORP, INCORP}) {
            for (int s = 0; s < SHOCK; ++s) {
                const bool n = career == NON_INCORP;
                const double z = business_productivity(career, n ? sp.abi_ub_grid[ub] : sp.abi_ib_grid[ib], sp.abi_em_grid[em],
                                                       edu, p, n ? sp.n_shock_grid[s] : sp.i_shock_grid[s]);
                const double kb = business_capital(career, z, r, k);
                const double cash = business_cash_on_hand(career, k, kb, z, r, !n && bus != 2);
                const SearchResult f = p == 16 ? SearchResult{crra_utility(cash), 4} : capital_search(cash, 0, ev[career]);
                best[s] = f.value;
                (n ? polN : polI)[s] = f.choice;
            }
            (career == NON_INCORP ? vN : vI) = shock_expectation(best, career == NON_INCORP ? sp.n_shock_prob : sp.i_shock_prob);
        }
    }
    const CareerChoice c = career_decision(pension.value, vN, vI, sp.consump_n_grid[cn], sp.consump_i_grid[ci]);
    ReferenceState ref{c.value, c.career, {}};
    for (int s = 0; s < SHOCK; ++s) ref.capital[s] = c.career == RETIRE ? pension.choice : c.career == NON_INCORP ? polN[s] : polI[s];
    return ref;
}

void expect_same_bits(double a, double b, const char* what) {
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << what << ": " << a << " vs " << b;
}

} // namespace

TEST(SolverStages, ResultsDoNotDependOnTheNumberOfThreads) {
    SolvedModel& m = solved_model();
    ModelStorage& st = m.storage;
    // Periods whose inputs the re-solve leaves untouched: retirement 9 reads 10, age 0 reads 1.
    const std::size_t r0 = retire_state(0, 9, 0, 0, 0), r1 = retire_state(0, 10, 0, 0, 0);
    const std::size_t w0 = work_state(0, 0, 0, 0, 0), w1 = work_state(0, 1, 0, 0, 0);
    const auto value_retire = slice(st.value_retire, r0, r1), value_work = slice(st.value_work, w0, w1);
    const auto career_retire = slice(st.career_retire, r0, r1), career_work = slice(st.career_work, w0, w1);
    const auto capital_retire = slice(st.capital_retire, r0 * SHOCK, r1 * SHOCK);
    const auto capital_work = slice(st.capital_work, w0 * SHOCK, w1 * SHOCK);
    const std::vector<double> value_school = st.value_school;
    const std::vector<short> edu_school = st.edu_school, capital_school = st.capital_school;
    for (int threads : {1, 3}) {
        ThreadCount count(threads);
        solve_retirement_age(m.sp, st, m.prices, 0, 9);
        solve_working_age(m.sp, st, m.prices, 0, 0);
        solve_schooling(m.sp, st, m.prices.interest_rate, m.sweep, 0);
        EXPECT_TRUE(same_bytes(value_retire, slice(st.value_retire, r0, r1))) << threads;
        EXPECT_TRUE(same_bytes(career_retire, slice(st.career_retire, r0, r1))) << threads;
        EXPECT_TRUE(same_bytes(capital_retire, slice(st.capital_retire, r0 * SHOCK, r1 * SHOCK))) << threads;
        EXPECT_TRUE(same_bytes(value_work, slice(st.value_work, w0, w1))) << threads;
        EXPECT_TRUE(same_bytes(career_work, slice(st.career_work, w0, w1))) << threads;
        EXPECT_TRUE(same_bytes(capital_work, slice(st.capital_work, w0 * SHOCK, w1 * SHOCK))) << threads;
        EXPECT_TRUE(same_bytes(value_school, st.value_school)) << threads;
        EXPECT_TRUE(same_bytes(edu_school, st.edu_school)) << threads;
        EXPECT_TRUE(same_bytes(capital_school, st.capital_school)) << threads;
    }
}

TEST(SolverStages, KernelsMatchTheStateByStateReading) {
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    struct State { int period, edu, em, ub, ib, x, k, cn, ci; };
    const State states[] = {
        {8, 0, 3, 3, 3, 0, 6, 3, 3},   {8, 2, 6, 0, 6, 1, 20, 0, 6}, {7, 1, 0, 6, 2, 1, 2, 6, 0},
        {4, 0, 5, 5, 5, 0, 66, 2, 4},  {0, 1, 2, 4, 6, 1, 10, 5, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {16, 0, 3, 3, 3, 1, 10, 3, 3}, {16, 2, 6, 6, 6, 2, 3, 6, 6}, {15, 1, 4, 6, 6, 2, 40, 1, 2},
        {12, 0, 2, 1, 0, 1, 6, 4, 4},  {9, 2, 5, 6, 6, 2, 66, 0, 0}, {9, 0, 1, 1, 1, 0, 30, 2, 2},
    };
    for (const State& s : states) {
        const int cell = solver_cell(s.edu, s.em, s.ub, s.ib);
        const bool retired = s.period >= RETIRE_AGE;
        const ReferenceState ref = retired ? retirement_reference(m, s.period, s.edu, s.em, s.ub, s.ib, s.x, s.k, s.cn, s.ci)
                                           : working_age_reference(m, s.period, s.edu, s.em, s.ub, s.ib, s.x, s.k, s.cn, s.ci);
        const std::size_t e = retired ? retire_at(0, s.period, cell, s.x, s.k, s.cn, s.ci)
                                      : work_at(0, s.period, cell, s.x, s.k, s.cn, s.ci);
        SCOPED_TRACE(::testing::Message() << "period " << s.period << " cell " << cell << " x/bus " << s.x << " k " << s.k);
        expect_same_bits(retired ? st.value_retire[e] : st.value_work[e], ref.value, "value");
        EXPECT_EQ(retired ? st.career_retire[e] : st.career_work[e], ref.career);
        for (int sh = 0; sh < SHOCK; ++sh)
            EXPECT_EQ(retired ? st.capital_retire[with_shock(e, sh)] : st.capital_work[with_shock(e, sh)], ref.capital[sh]);
    }
}

TEST(SolverStages, StoredPoliciesKeepTheirInvariants) {
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    for (short v : st.capital_retire) ASSERT_TRUE(v == -1 || (v >= 0 && v < CAP)) << v;
    for (short v : st.capital_work) ASSERT_TRUE(v == -1 || (v >= 0 && v < CAP)) << v;
    for (short v : st.capital_school) ASSERT_TRUE(v == -1 || (v >= 0 && v < CAP)) << v;
    for (short v : st.career_retire) ASSERT_TRUE(v >= 0 && v <= 2) << v;
    for (short v : st.career_work) ASSERT_TRUE(v >= 0 && v <= 2) << v;

    for (int p = RETIRE_AGE; p < AGE; ++p)
        for (int cell = 0; cell < SOLVER_CELLS; ++cell)
            for (int bus = 0; bus < EXP_BUS_TYPE_RETIRE; ++bus)
                for (int k = 0; k < CAP; ++k)
                    for (int pair = 0; pair < TASTE_PAIRS; ++pair) {
                        const std::size_t e = retire_state(0, p, cell, bus, k) + pair;
                        const short career = st.career_retire[e];
                        if (bus == 0) {
                            ASSERT_EQ(career, RETIRE);
                        }
                        for (int s = 0; s < SHOCK; ++s) {
                            const short next = st.capital_retire[with_shock(e, s)];
                            if (career == RETIRE) {
                                ASSERT_EQ(next, st.capital_retire[with_shock(e, 0)]);
                            }
                            if (career != RETIRE && k < 6) {
                                ASSERT_EQ(next, 0);
                            } else if (p == AGE - 1) {
                                ASSERT_EQ(next, 4);
                            } else {
                                ASSERT_TRUE(next == -1 || next >= 6) << next;
                            }
                        }
                    }
    // Working ages: businesses chosen in debt store next capital 0; savings are never negative otherwise.
    for (int a = 0; a < WORK_PERIODS; ++a)
        for (int cell = 0; cell < SOLVER_CELLS; ++cell)
            for (int x = 0; x < EXP_BUS_TYPE; ++x)
                for (int k = 0; k < CAP; ++k)
                    for (int pair = 0; pair < TASTE_PAIRS; ++pair) {
                        const std::size_t e = work_state(0, a, cell, x, k) + pair;
                        const bool business_in_debt = st.career_work[e] != WORKER && k < 6;
                        for (int s = 0; s < SHOCK; ++s) {
                            const short next = st.capital_work[with_shock(e, s)];
                            if (business_in_debt) {
                                ASSERT_EQ(next, 0);
                            } else {
                                ASSERT_TRUE(next == -1 || next >= 6) << next;
                            }
                        }
                    }
    // Schooling: NO_COLLEGE stores -1; the lowest EM index never studies while staying home is feasible.
    for (std::size_t e = 0; e < st.edu_school.size(); ++e) {
        if (st.edu_school[e] == NO_COLLEGE) {
            ASSERT_EQ(st.capital_school[e], -1);
        }
    }
    for (int cell = 0; cell < ABI * ABI; ++cell) // aEM = 0
        for (int mn = 0; mn < CAP * CAP; ++mn)
            for (int pair = 0; pair < TASTE_PAIRS; ++pair) {
                const std::size_t e = school_state(0, cell, mn / CAP, mn % CAP) + pair;
                if (st.value_school[e] > INFEASIBLE_VALUE + 1.0) {
                    ASSERT_EQ(st.edu_school[e], NO_COLLEGE);
                }
            }
}

TEST(SolverStages, EntryCostFallsOnIncorpEntrantsOnly) {
    // Same state, flag 0 and flag 1: the INCORP budget differs by the entry cost, so wherever
    // INCORP is chosen under the flag-0 entrant the continuing owner is at least as well off.
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    for (int cell = 0; cell < SOLVER_CELLS; cell += 37)
        for (int k = 6; k < CAP; k += 5) {
            const std::size_t entrant = work_at(0, 3, cell, 0, k, 3, 3), owner = work_at(0, 3, cell, 1, k, 3, 3);
            EXPECT_GE(st.value_work[owner], st.value_work[entrant]);
            if (st.career_work[entrant] == WORKER && st.career_work[owner] == WORKER) {
                EXPECT_EQ(st.value_work[owner], st.value_work[entrant]);
            }
        }
    // Retirement: bus 1 (NON_INCORP owner) and bus 2 (INCORP owner) differ only by the INCORP entry cost.
    for (int cell = 0; cell < SOLVER_CELLS; cell += 37)
        for (int k = 6; k < CAP; k += 5) {
            const std::size_t entrant = retire_at(0, 10, cell, 1, k, 3, 3), owner = retire_at(0, 10, cell, 2, k, 3, 3);
            EXPECT_GE(st.value_retire[owner], st.value_retire[entrant]);
        }
}
