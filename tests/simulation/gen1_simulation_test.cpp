// The first generation's lives through simulate_gen1, on three people with
// planted policies whose histories and aggregates are known.
#include "simulation/gen1_simulation.h"

#include <gtest/gtest.h>

#include <omp.h>

#include "simulation/aggregate_contributions.h"
#include "simulation/person_period_step.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"

#include "tests/support/default_model.h"

namespace {

constexpr int WORKER_EM = 3, STUDENT_EM = 4, OWNER_EM = 5; // one ability cell each
constexpr double SUBSIDY = 0.7;
const Prices PRICES{20000.0, 0.2, 0.25};

// Options with the given slot best (value 1, the others -1) and next capital index next.
StateOptions best_option(int slot, int next) {
    StateOptions o{};
    for (int s = 0; s < OPTION_SLOTS; ++s) {
        o.value[s] = s == slot ? 1.0 : -1.0;
        for (int shock = 0; shock < SHOCK; ++shock) o.next_capital[s][shock] = static_cast<CapitalIndex>(next);
    }
    return o;
}

PersonRecord person(int em, int initial_capital) {
    PersonRecord p{};
    p.abi_em_idx = em;
    p.abi_ub_idx = 3;
    p.abi_ib_idx = 3;
    p.cap_idx[0] = initial_capital;
    p.fam_cap_idx = 10;
    for (int t = 0; t < AGE; ++t) {
        p.w_shock_idx[t] = (t + em) % SHOCK;
        p.n_shock_idx[t] = 2;
        p.i_shock_idx[t] = 4;
        p.consump_n_idx[t] = 3;
        p.consump_i_idx[t] = 3;
    }
    return p; // survival draws 0: alive in periods 9..15, not in 16
}

class Gen1Simulation : public ::testing::Test {
protected:
    void SetUp() override {
        shape_retirement_arrays(storage);
        shape_working_age_arrays(storage);
        shape_schooling_arrays(storage);
        // Everyone works, saves into index 7 (10000) and retires on the pension; nobody studies...
        for (StateOptions& s : storage.working) s = best_option(FIRST_SLOT, 7);
        for (StateOptions& s : storage.retirement) s = best_option(FIRST_SLOT, 7);
        for (double& v : storage.no_college_value) v = 1.0;
        for (SchoolOptions& s : storage.schooling) s = {-1.0, -1.0, 5, 5};
        // ... except the student, who goes to COLLEGE and leaves school with index 9,
        const int student = ability_cell(STUDENT_EM, 3, 3);
        for (int m = 0; m < CAP; ++m)
            for (int n = 0; n < CAP; ++n) storage.schooling[schooling_index(0, student, m, n)] = {2.0, -1.0, 9, 5};
        // ... and the owner, who runs a NON_INCORP business from period 7 into retirement.
        for (int p = 7; p < RETIRE_AGE; ++p)
            for (int edu = 0; edu < EDU; ++edu)
                for (int k = 0; k < CAP; ++k)
                    storage.working[working_index(0, p, solver_cell(edu, OWNER_EM, 3, 3), k)] =
                        best_option(NON_INCORP_SLOT, 7);
        for (int k = 0; k < CAP; ++k)
            storage.retirement[retirement_index(0, RETIRE_AGE, solver_cell(NO_COLLEGE, OWNER_EM, 3, 3), k)] =
                best_option(NON_INCORP_SLOT, 7);
        drawn = {person(WORKER_EM, 8), person(STUDENT_EM, 12), person(OWNER_EM, 6)};
    }
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
    ModelStorage storage;
    Population drawn;
};

TEST_F(Gen1Simulation, LivesFollowThePlantedPolicies) {
    Population gen1;
    const Gen1Result result = simulate_gen1(model, storage, PRICES, SUBSIDY, OwnerCapital::business_minus_own, drawn, gen1);
    EXPECT_EQ(result.no_choice_fallbacks, 0);
    ASSERT_EQ(gen1.size(), 3u);
    const PersonRecord &worker = gen1[0], &student = gen1[1], &owner = gen1[2];

    EXPECT_EQ(worker.edu, NO_COLLEGE);
    EXPECT_EQ(student.edu, COLLEGE);
    EXPECT_EQ(student.career[0], -1);
    EXPECT_EQ(student.income[0], 0.0);
    EXPECT_EQ(student.cap_idx[1], 9);
    for (int t = 0; t < RETIRE_AGE; ++t) {
        EXPECT_EQ(worker.career[t], WORKER) << t;
        EXPECT_EQ(worker.income[t], worker_earnings(model, sp.abi_em_grid[WORKER_EM], NO_COLLEGE, t,
                                                    sp.w_shock_grid[worker.w_shock_idx[t]], PRICES.wage))
            << t;
        EXPECT_EQ(worker.cap_idx[t + 1], 7);
    }
    // A NON_INCORP owner at age 60 carries business type 1 into retirement and keeps the business.
    EXPECT_EQ(owner.career[8], NON_INCORP);
    EXPECT_EQ(owner.bus_type[7], 0);
    EXPECT_EQ(owner.bus_type[8], NON_INCORP);
    EXPECT_EQ(owner.career[9], NON_INCORP);
    EXPECT_EQ(owner.bus_type[9], NON_INCORP);
    EXPECT_EQ(owner.career[10], RETIRE) << "business type 1 in 10 reads the pension-best state";
    for (const PersonRecord& p : gen1) {
        for (int t = RETIRE_AGE + 1; t < AGE - 1; ++t) EXPECT_EQ(p.career[t], RETIRE) << t;
        EXPECT_EQ(p.career[AGE - 1], -1) << "nobody is alive in the last period";
    }
}

TEST_F(Gen1Simulation, AggregatesSumEveryPeriodOnceInTheSequentialOrder) {
    Population gen1;
    const Gen1Result result = simulate_gen1(model, storage, PRICES, SUBSIDY, OwnerCapital::business_minus_own, drawn, gen1);

    // The same contributions added one by one: period 0 of everyone, then
    // periods 1..8 person by person, then the living retirement periods.
    Aggregates expected;
    Population replay = gen1;
    const auto add = [&](int i, int t) {
        PersonRecord& p = replay[i];
        PeriodOutcome outcome{};
        outcome.career = p.career[t];
        if (p.career[t] == NON_INCORP || p.career[t] == INCORP) {
            const bool incorp = p.career[t] == INCORP;
            outcome.business_capital =
                business_net_income(model, p.career[t], incorp ? sp.abi_ib_grid[3] : sp.abi_ub_grid[3], sp.abi_em_grid[p.abi_em_idx],
                                    p.edu, t, incorp ? sp.i_shock_grid[p.i_shock_idx[t]] : sp.n_shock_grid[p.n_shock_idx[t]],
                                    PRICES.interest_rate, p.cap_idx[t], true)
                    .business_capital;
        }
        add_period_contributions(expected, p, t, outcome, model, PRICES.tax_rate, SUBSIDY, OwnerCapital::business_minus_own);
    };
    for (int i = 0; i < 3; ++i) add(i, 0);
    for (int i = 0; i < 3; ++i)
        for (int t = 1; t < RETIRE_AGE; ++t) add(i, t);
    for (int i = 0; i < 3; ++i)
        for (int t = RETIRE_AGE; t < AGE; ++t)
            if (replay[i].career[t] >= 0) add(i, t);
    EXPECT_EQ(result.aggregates.agg_capital, expected.agg_capital);
    EXPECT_EQ(result.aggregates.agg_labour, expected.agg_labour);
    EXPECT_EQ(result.aggregates.agg_gross_earnings, expected.agg_gross_earnings);
    EXPECT_EQ(result.aggregates.agg_subsidy, expected.agg_subsidy);

    // Known parts: one subsidised student; gross earnings are the workers' incomes before the 25% tax.
    EXPECT_EQ(result.aggregates.agg_subsidy, SUBSIDY * DEFAULTS.education.college_cost);
    double gross = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int t = 0; t < RETIRE_AGE; ++t)
            if (gen1[i].career[t] == WORKER) gross += gen1[i].income[t] / 0.75;
    EXPECT_NEAR(result.aggregates.agg_gross_earnings, gross, 1e-9 * gross);
    // Own capital, each living period once: the worker 20000 at 20, then 10000 in periods
    // 1..15; the student 60000 in school, 30000 in period 1, then 10000; the owner nothing at
    // 20, 10000 in periods 1..6 and 10..15, and business minus own capital in periods 7..9.
    double owner_business = 0.0;
    for (int t = 7; t <= 9; ++t)
        owner_business += business_net_income(model, NON_INCORP, sp.abi_ub_grid[3], sp.abi_em_grid[OWNER_EM], NO_COLLEGE, t,
                                              sp.n_shock_grid[2], PRICES.interest_rate, 7, false)
                              .business_capital -
                          10000.0;
    const double known = (20000.0 + 15 * 10000.0) + (60000.0 + 30000.0 + 14 * 10000.0) + (12 * 10000.0 + owner_business);
    EXPECT_NEAR(result.aggregates.agg_capital, known, 1e-6);
}

TEST_F(Gen1Simulation, ResultsDoNotDependOnTheNumberOfThreads) {
    const int saved = omp_get_max_threads();
    Population first, second;
    omp_set_num_threads(1);
    const Gen1Result one = simulate_gen1(model, storage, PRICES, SUBSIDY, OwnerCapital::business_minus_own, drawn, first);
    omp_set_num_threads(3);
    const Gen1Result three = simulate_gen1(model, storage, PRICES, SUBSIDY, OwnerCapital::business_minus_own, drawn, second);
    omp_set_num_threads(saved);
    EXPECT_EQ(one.aggregates.agg_capital, three.aggregates.agg_capital);
    EXPECT_EQ(one.aggregates.agg_gross_earnings, three.aggregates.agg_gross_earnings);
    for (int i = 0; i < 3; ++i)
        for (int t = 0; t < AGE; ++t) {
            EXPECT_EQ(first[i].career[t], second[i].career[t]);
            EXPECT_EQ(first[i].cap_idx[t + 1], second[i].cap_idx[t + 1]);
        }
}

} // namespace
