// The retirement, working-age and schooling stages against the state-by-state
// reference, on whole periods of a solved model, and their invariants.
#include <gtest/gtest.h>

#include <omp.h>

#include <vector>

#include "model/constants.h"
#include "solver/backward_pass.h"
#include "solver/payoffs.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/solution_views.h"
#include "solver/working_age.h"
#include "tests/solver/reference/reference_solution.h"
#include "tests/support/solved_model.h"

namespace {

// Checks the solver by solving the same states in more than one way and comparing the stored
// results. Most tests read one solved model shared by the whole process; the thread-count test
// writes into it and relies on a scope guard to put it back, while the backward-pass tests solve
// into storage of their own. Period-by-period solves run from the last retirement period down to
// age 0, because each period reads the one after it. The remaining tests compare stored states
// with the reference, or check properties that must hold whatever the prices.
struct ThreadCount {
    // The member initialiser runs before the constructor body, so this holds the count from before
    // the change.
    int saved = omp_get_max_threads();
    explicit ThreadCount(int n) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(saved); }
};

// Compares the half-open range [begin, end) and stops at the first difference. An empty range
// counts as equal, and both vectors must reach end, since no size is checked.
template <typename T>
bool same_states(const std::vector<T>& a, const std::vector<T>& b, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
        if (!same_state(a[i], b[i])) return false;
    return true;
}

// Every (cell, k) of one period against the reference, in parallel; returns the first mismatch or -1.
template <typename Reference>
long first_mismatch(const std::vector<StateOptions>& stored, std::size_t period_begin, Reference&& reference) {
    // Shared by the threads, so it is written only inside the critical section; -1 means no
    // mismatch so far.
    long first = -1;
#pragma omp parallel for schedule(dynamic, 8)
    // The reference is called from several threads at once, so the callable passed in must not
    // change shared state.
    for (int cell = 0; cell < SOLVER_CELLS; ++cell)
        for (int k = 0; k < CAP; ++k) {
            // Relies on a period being stored cell by cell with its CAP capital states side by
            // side: cell 2, k 5 lies at period_begin + 2 * CAP + 5. Widening cell first keeps the
            // product out of int arithmetic.
            const std::size_t at = period_begin + std::size_t(cell) * CAP + k;
            if (!same_state(stored[at], reference(cell, k))) {
#pragma omp critical
                // Keeping the smallest index makes the reported state the same however the threads
                // interleave; the test for a negative value lets the first mismatch replace -1.
                if (first < 0 || static_cast<long>(at) < first) first = static_cast<long>(at);
            }
        }
    return first;
}

// The shared solution, put back when a test that re-solves parts of it ends, pass or fail.
struct RestoredSolution {
    ModelStorage& storage;
    // A full copy taken before any stage runs. It is both the baseline of the comparisons and the
    // source of the restore, hence const.
    const ModelStorage saved;
    explicit RestoredSolution(ModelStorage& st) : storage(st), saved(st) {}
    ~RestoredSolution() { storage = saved; }
};

} // namespace

TEST(SolverStages, ResultsDoNotDependOnTheNumberOfThreads) {
    SolvedModel& m = solved_model();
    ModelStorage& st = m.storage;
    // Periods whose inputs the re-solve leaves untouched: retirement 9 reads 10, age 0 reads 1.
    const RestoredSolution restore(st);
    const ModelStorage& solved = restore.saved;
    // The start of the next period serves as the exclusive end of this one, so only the re-solved
    // period is compared.
    const std::size_t r0 = retirement_index(0, 9, 0, 0), r1 = retirement_index(0, 10, 0, 0);
    const std::size_t w0 = working_index(0, 0, 0, 0), w1 = working_index(0, 1, 0, 0);
    // Both counts write over the same states and are compared with the saved copy, not with each
    // other. EXPECT lets the second count run even if the first fails.
    for (int threads : {1, 3}) {
        ThreadCount count(threads);
        solve_retirement_age(m.model, st, m.prices, 0, 9);
        solve_working_age(m.model, st, m.prices, 0, 0);
        solve_schooling(m.model, st, m.prices.interest_rate, m.subsidy, 0);
        EXPECT_TRUE(same_states(solved.retirement, st.retirement, r0, r1)) << threads;
        EXPECT_TRUE(same_states(solved.working, st.working, w0, w1)) << threads;
        EXPECT_TRUE(same_states(solved.schooling, st.schooling, 0, st.schooling.size())) << threads;
        EXPECT_EQ(solved.no_college_value, st.no_college_value) << threads;
    }
}

// The solved model's periods come from the whole backward pass (one task per
// cell's life, four threads); the stages period by period, on three threads, give the same bytes.
TEST(SolverStages, TheWholeBackwardPassIsThePeriodByPeriodSolution) {
    const SolvedModel& m = solved_model();
    // Starts empty, so the arrays must be shaped before any stage writes to them. Schooling is
    // neither solved nor compared here.
    ModelStorage by_period;
    shape_retirement_arrays(by_period);
    shape_working_age_arrays(by_period);
    {
        ThreadCount count(3);
        // Retirement has to be complete before the next loop: working age 8 reads retirement
        // period 9, the last one solved here.
        for (int p = AGE - 1; p >= RETIRE_AGE; --p) solve_retirement_age(m.model, by_period, m.prices, 0, p);
        for (int age = RETIRE_AGE - 1; age >= 0; --age) solve_working_age(m.model, by_period, m.prices, 0, age);
    }
    EXPECT_TRUE(same_states(m.storage.retirement, by_period.retirement, 0, by_period.retirement.size()));
    EXPECT_TRUE(same_states(m.storage.working, by_period.working, 0, by_period.working.size()));
}

// The same with consumption scaled in the utility: the pension branch each
// (edu, aEM) group shares takes the scale as its cells would.
TEST(SolverStages, TheWholeBackwardPassIsThePeriodByPeriodSolutionWithScaledConsumption) {
    const SolvedModel& m = solved_model();
    Parameters scaled;
    scaled.preferences.consumption_scale = 1.3;
    // Built after the scale is set, so that the model is made from the changed parameters.
    const Model model = build_model(scaled);
    ModelStorage whole, by_period;
    for (ModelStorage* st : {&whole, &by_period}) {
        shape_retirement_arrays(*st);
        shape_working_age_arrays(*st);
    }
    {
        ThreadCount count(3);
        solve_backward_pass(model, whole, m.prices, 0);
        for (int p = AGE - 1; p >= RETIRE_AGE; --p) solve_retirement_age(model, by_period, m.prices, 0, p);
        for (int age = RETIRE_AGE - 1; age >= 0; --age) solve_working_age(model, by_period, m.prices, 0, age);
    }
    EXPECT_TRUE(same_states(whole.retirement, by_period.retirement, 0, by_period.retirement.size()));
    EXPECT_TRUE(same_states(whole.working, by_period.working, 0, by_period.working.size()));
    // Guards against an empty success: if the scale never reached the solver, the two comparisons
    // above would still pass. Prices are the same in both solutions.
    EXPECT_FALSE(same_states(m.storage.retirement, whole.retirement, 0, whole.retirement.size())) << "the scale changed nothing";
}

TEST(SolverStages, WholePeriodsMatchTheStateByStateReference) {
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    // The last period (no saving), an inner one, the first (into working age 8).
    for (int p : {16, 12, 9}) {
        // The result is an index into the whole array. Subtract the period's first index, then
        // divide by CAP for the cell and take the remainder for k.
        const long at = first_mismatch(st.retirement, retirement_index(0, p, 0, 0), [&](int cell, int k) {
            return reference_retirement_options(m.model, st, m.prices, p, cell, k);
        });
        EXPECT_EQ(at, -1) << "retirement period " << p;
    }
    // Into retirement, an inner age, age 0 (a graduate's experience is -1 there).
    for (int age : {8, 5, 0}) {
        const long at = first_mismatch(st.working, working_index(0, age, 0, 0), [&](int cell, int k) {
            return reference_working_options(m.model, st, m.prices, age, cell, k);
        });
        EXPECT_EQ(at, -1) << "working age " << age;
    }
}

TEST(SolverStages, SchoolingMatchesTheStateByStateReference) {
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    long mismatches = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : mismatches)
    for (int cell = 0; cell < ABILITY_CELLS; ++cell)
        for (int mi = 0; mi < CAP; ++mi)
            for (int n = 0; n < CAP; ++n) {
                const ReferenceSchooling ref = reference_schooling(m.model, st, m.prices.interest_rate, m.subsidy, cell, mi, n);
                // The no-college value does not depend on n, so one wrong value is counted CAP
                // times; a state wrong in both respects counts once.
                if (!same_bits(st.no_college_value[no_college_index(0, cell, mi)], ref.no_college) ||
                    !same_state(st.schooling[schooling_index(0, cell, mi, n)], ref.schools))
                    ++mismatches;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(SolverStages, StoredPoliciesKeepTheirInvariants) {
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    const auto valid = [](int next) { return next == NO_CHOICE || (next >= 0 && next < CAP); };
    for (int p = RETIRE_AGE; p < AGE; ++p)
        for (int cell = 0; cell < SOLVER_CELLS; ++cell)
            for (int k = 0; k < CAP; ++k) {
                const StateOptions& o = st.retirement[retirement_index(0, p, cell, k)];
                for (int slot = 0; slot < OPTION_SLOTS; ++slot)
                    for (int s = 0; s < SHOCK; ++s) {
                        const int next = o.next_capital[slot][s];
                        // ASSERT leaves the test at the first breach, so a broken rule does not
                        // print a message for every state.
                        ASSERT_TRUE(valid(next)) << next;
                        if (slot == FIRST_SLOT) {
                            ASSERT_EQ(next, o.next_capital[FIRST_SLOT][0]) << "the pension has no income shock";
                        }
                        // Tested before the last-period case, because these slots hold 0 in that
                        // period too. The first slot skips this branch even at negative capital
                        // and must meet one of the rules below.
                        if (slot != FIRST_SLOT && k < ZERO_CAPITAL_INDEX) {
                            ASSERT_EQ(next, 0);
                            ASSERT_EQ(o.value[slot], NO_BUSINESS_VALUE);
                        } else if (p == AGE - 1) {
                            ASSERT_EQ(next, 4) << "no saving in the last period";
                        } else {
                            ASSERT_TRUE(next == NO_CHOICE || next >= 6) << "saving is never negative: " << next;
                        }
                    }
                // Without a business carried in, every taste pair stores the pension.
                for (int pair = 0; pair < TASTE_PAIRS; ++pair)
                    ASSERT_EQ(retirement_choice(o, 0, m.model.sp.consump_n_grid[pair / SHOCK], m.model.sp.consump_i_grid[pair % SHOCK])
                                  .career,
                              RETIRE);
            }
    for (int a = 0; a < WORK_PERIODS; ++a)
        for (int cell = 0; cell < SOLVER_CELLS; ++cell)
            for (int k = 0; k < CAP; ++k) {
                const StateOptions& o = st.working[working_index(0, a, cell, k)];
                for (int slot = 0; slot < OPTION_SLOTS; ++slot)
                    for (int s = 0; s < SHOCK; ++s) {
                        const int next = o.next_capital[slot][s];
                        if (slot != FIRST_SLOT && k < ZERO_CAPITAL_INDEX) {
                            ASSERT_EQ(next, 0);
                        } else {
                            // The upper bound is spelled out because this loop does not call
                            // valid().
                            ASSERT_TRUE(next == NO_CHOICE || (next >= 6 && next < CAP)) << next;
                        }
                    }
            }
    // The lowest EM index never studies while staying home is feasible; nor ELITE for the two lowest.
    for (int cell = 0; cell < ABILITY_CELLS; ++cell)
        for (int mn = 0; mn < CAP * CAP; ++mn) {
            // One counter covers both capital indices: mn = CAP + 2 gives 1 and 2.
            const SchoolOptions& o = st.schooling[schooling_index(0, cell, mn / CAP, mn % CAP)];
            ASSERT_TRUE(valid(o.college_next) && valid(o.elite_next));
            const int em = decompose_ability_cell(cell).em;
            if (em == 0) {
                ASSERT_EQ(o.college, INFEASIBLE_VALUE);
            }
            // Overlaps the check above on purpose: index 0 must have both school values
            // infeasible, index 1 only the elite one.
            if (em <= 1) {
                ASSERT_EQ(o.elite, INFEASIBLE_VALUE);
            }
        }
}

TEST(SolverStages, EntryCostFallsOnIncorpEntrantsOnly) {
    // The same INCORP budget with and without the entry cost: the continuing owner is at least as well off.
    const SolvedModel& m = solved_model();
    const ModelStorage& st = m.storage;
    // A sample is enough here: cells 0, 37, 74 and so on, with k at 6, 11, 16 and upwards.
    for (int cell = 0; cell < SOLVER_CELLS; cell += 37)
        for (int k = 6; k < CAP; k += 5) {
            const StateOptions& w = st.working[working_index(0, 3, cell, k)];
            // The two slots differ in whether the entry cost is charged. Equality is allowed, so
            // the test does not require the cost to change the value in every state.
            EXPECT_GE(w.value[INCORP_CONTINUED_SLOT], w.value[INCORP_ENTERED_SLOT]);
            const StateOptions& r = st.retirement[retirement_index(0, 10, cell, k)];
            EXPECT_GE(r.value[INCORP_CONTINUED_SLOT], r.value[INCORP_ENTERED_SLOT]);
        }
}
