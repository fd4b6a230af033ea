/*
 * Checks one simulated period of a person's life from two sides. PersonPeriodStep hands a ready
 * choice to the step functions and reads back what they write into the record: career, business
 * state, income and next capital index. PolicyLookup plants solved options in storage at its
 * person's state and checks that the readers and the live_ functions find them and decide by value
 * plus taste shock. Steps change the record they are given, so cases that must start alike work on
 * copies.
 */
#include "simulation/person_period_step.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "solver/payoffs.h"

#include "tests/support/default_model.h"

namespace {

constexpr double WAGE = 20000.0;
constexpr double RATE = 0.2;

// A choice of `career` with next capital next[s] after income shock s.
StateChoice chosen(int career, const CapitalIndex* next) { return {career, 0.0, FIRST_SLOT, next}; }

class PersonPeriodStep : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected incomes treat grid index 3 as zero ability and zero wage shock; if the
        // grids moved, this stops the test here rather than with misleading income values.
        ASSERT_EQ(sp.abi_em_grid[3], 0.0);
        ASSERT_EQ(sp.w_shock_grid[3], 0.0);
        person.edu = NO_COLLEGE;
        person.abi_em_idx = person.abi_ub_idx = person.abi_ib_idx = 3;
        for (int t = 0; t < AGE; ++t) {
            person.cap_idx[t] = 6; // zero own capital
            person.w_shock_idx[t] = 3;
            // The w, n and i shocks sit at 3, 1 and 5, so a choice over next_capital gives 13, 11
            // or 15 depending on which of them is used.
            person.n_shock_idx[t] = 1;
            person.i_shock_idx[t] = 5;
        }
    }
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
    PersonRecord person{};
    // Next capital by income shock: the entry read shows which shock was used.
    CapitalIndex next_capital[SHOCK] = {10, 11, 12, 13, 14, 15, 16};
};

TEST_F(PersonPeriodStep, WorkingCareerSetsIncomeBusinessStateAndNextCapital) {
    struct Case {
        int career, t, x;
        bool retirement_follows;
        // bus_type has two codings. While work goes on it is the flag for the next period: 1 for
        // INCORP, else 0. When retirement follows it names the business carried in: 0 none, 1
        // NON_INCORP, 2 INCORP. So INCORP at t 8 gives 2 with retirement_follows and 1 without.
        int bus_type, next_cap;
        std::optional<double> income;
    };
    const Case cases[] = {
        // Ability, shock and experience terms all zero: earnings are 5 times the wage.
        {WORKER, 0, 0, false, 0, 13, 5 * WAGE},
        {WORKER, 8, 1, true, 0, 13, std::nullopt},
        // Zero own capital puts nothing into the business.
        {NON_INCORP, 2, 0, false, 0, 11, 0.0},
        {NON_INCORP, 8, 0, true, 1, 11, 0.0},
        // Entry costs 50000 unless incorporated in the previous period; always in period 0.
        {INCORP, 0, 0, false, 1, 15, -50000.0},
        {INCORP, 3, 0, false, 1, 15, -50000.0},
        {INCORP, 3, 1, false, 1, 15, 0.0},
        {INCORP, 8, 1, true, 2, 15, 0.0},
        {INCORP, 8, 0, false, 1, 15, -50000.0},
    };
    for (const Case& c : cases) {
        PersonRecord p = person;
        const PeriodOutcome out =
            take_working_period(p, c.t, c.x, chosen(c.career, next_capital), model, WAGE, RATE, c.retirement_follows);
        SCOPED_TRACE(::testing::Message() << "career " << c.career << " t " << c.t << " x " << c.x);
        EXPECT_EQ(p.career[c.t], c.career);
        EXPECT_EQ(p.bus_type[c.t], c.bus_type);
        EXPECT_EQ(p.cap_idx[c.t + 1], c.next_cap);
        EXPECT_EQ(p.income[c.t], out.income);
        if (c.income) {
            EXPECT_EQ(out.income, *c.income);
        }
        EXPECT_EQ(out.business_capital, 0.0);
        EXPECT_FALSE(out.no_choice);
    }
}

// Income is what remains of the solver's cash on hand after own capital with interest is taken
// out, here 1.2 * 40000 = 48000. The solver's own functions are evaluated at the grid points of
// the person's indices, so a difference between simulation and solution shows up here.
TEST_F(PersonPeriodStep, BusinessIncomeIsTheSolverBudgetLessOwnCapitalWithInterest) {
    person.edu = COLLEGE;
    person.cap_idx[4] = 10; // 40000 of own capital
    for (int career : {NON_INCORP, INCORP}) {
        for (int x : {0, 1}) {
            PersonRecord p = person;
            const PeriodOutcome out = take_working_period(p, 4, x, chosen(career, next_capital), model, WAGE, RATE, false);
            const bool incorporated = career == INCORP;
            const double z = business_productivity(model, career, incorporated ? sp.abi_ib_grid[3] : sp.abi_ub_grid[3],
                                                   sp.abi_em_grid[3], COLLEGE, 4,
                                                   incorporated ? sp.i_shock_grid[5] : sp.n_shock_grid[1]);
            EXPECT_EQ(out.business_capital, business_capital(model, career, z, RATE, 10));
            // Only INCORP without the flag pays for entry; for NON_INCORP the result must be the
            // same for both values of x.
            const double budget = business_cash_on_hand(model, career, 10, out.business_capital, z, RATE, incorporated && x != 1);
            // Adding 48000 back rounds, so the sums agree only up to a relative error, while the
            // capital above comes from one identical call and is compared exactly.
            EXPECT_NEAR(out.income + (1.0 + RATE) * 40000.0, budget, 1e-9 * std::fabs(budget));
        }
    }
}

TEST_F(PersonPeriodStep, BusinessOnDebtBorrowsNegativeCapitalAndEarnsNaN) {
    person.cap_idx[2] = 2; // a debt of 40000
    next_capital[1] = 0;
    const PeriodOutcome out = take_working_period(person, 2, 0, chosen(NON_INCORP, next_capital), model, WAGE, RATE, false);
    // Exact comparison needs all digits of the factor: a plain 2.22 would give -88800, while the
    // product is about -88800.0011.
    EXPECT_EQ(out.business_capital, -40000.0 * 2.2200000286102295);
    EXPECT_TRUE(std::isnan(person.income[2]));
    EXPECT_EQ(person.cap_idx[3], 0);
}

// NO_CHOICE in the entry that is read sets no_choice and stores capital index 0 instead of the
// marker, so the next period still has an index to look up. The calls share one person, and each
// assertion reads the index its own call has just written.
TEST_F(PersonPeriodStep, NoChoiceFallsBackToTheLowestCapitalIndex) {
    next_capital[3] = NO_CHOICE;
    const PeriodOutcome worker = take_working_period(person, 5, 0, chosen(WORKER, next_capital), model, WAGE, RATE, false);
    EXPECT_TRUE(worker.no_choice);
    EXPECT_EQ(person.cap_idx[6], 0);

    // Only the entry of the drawn shock counts.
    const PeriodOutcome owner = take_working_period(person, 5, 0, chosen(NON_INCORP, next_capital), model, WAGE, RATE, false);
    EXPECT_FALSE(owner.no_choice);
    EXPECT_EQ(person.cap_idx[6], 11);

    const PeriodOutcome student = take_school_period(person, NO_CHOICE);
    EXPECT_TRUE(student.no_choice);
    EXPECT_EQ(person.cap_idx[1], 0);

    const CapitalIndex no_pension_saving[SHOCK] = {NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE};
    EXPECT_TRUE(take_retirement_period(person, 11, 0, chosen(RETIRE, no_pension_saving), model, WAGE, RATE).no_choice);
    EXPECT_EQ(person.cap_idx[12], 0);
    EXPECT_EQ(usable_capital_index(66), 66);
}

TEST_F(PersonPeriodStep, SchoolPeriodHasNoCareerNoIncomeAndStartsWithoutABusiness) {
    // Stale values are planted first, since a record that starts at zero would pass the income and
    // business checks even if the step wrote nothing.
    person.income[0] = 123.0;
    person.bus_type[0] = 1;
    const PeriodOutcome out = take_school_period(person, 4); // a debt chosen at school
    EXPECT_EQ(out.career, -1);
    EXPECT_EQ(person.career[0], -1);
    EXPECT_EQ(person.income[0], 0.0);
    EXPECT_EQ(person.bus_type[0], 0);
    EXPECT_EQ(person.cap_idx[1], 4);
}

TEST_F(PersonPeriodStep, RetirementCareers) {
    struct Case {
        int career, bus, bus_type, next_cap;
        double income;
    };
    const double pension = pension_income(model, 0.0, NO_COLLEGE, WAGE);
    const Case cases[] = {
        {RETIRE, 0, 0, 10, pension},
        {NON_INCORP, 1, 1, 11, 0.0},
        // The entry cost is waived only for an incorporated business carried in.
        {INCORP, 2, 2, 15, 0.0},
        {INCORP, 1, 2, 15, -50000.0},
        {INCORP, 0, 2, 15, -50000.0},
    };
    const CapitalIndex pension_saving[SHOCK] = {10, 10, 10, 10, 10, 10, 10};
    for (const Case& c : cases) {
        PersonRecord p = person;
        // The pension case expects 10 whichever entry is read; the two businesses expect 11 and
        // 15, which ties them to the n and i shocks of the period.
        const CapitalIndex* entries = c.career == RETIRE ? pension_saving : next_capital;
        take_retirement_period(p, 10, c.bus, chosen(c.career, entries), model, WAGE, RATE);
        SCOPED_TRACE(::testing::Message() << "career " << c.career << " bus " << c.bus);
        EXPECT_EQ(p.career[10], c.career);
        EXPECT_EQ(p.bus_type[10], c.bus_type);
        EXPECT_EQ(p.cap_idx[11], c.next_cap);
        EXPECT_EQ(p.income[10], c.income);
    }
}

TEST_F(PersonPeriodStep, EveryoneSurvivesToPeriodFifteenAndNobodyToSixteen) {
    for (int t = RETIRE_AGE; t < AGE - 1; ++t) EXPECT_TRUE(survives(model, person, t)) << t;
    EXPECT_FALSE(survives(model, person, AGE - 1));
    person.survival_draw[RETIRE_AGE] = 1; // rand() returned its maximum
    EXPECT_FALSE(survives(model, person, RETIRE_AGE));
}

// The readers find the state's stored options and let the period's taste
// shocks decide between them as the solver does.
class PolicyLookup : public ::testing::Test {
protected:
    void SetUp() override {
        person.edu = COLLEGE;
        // Different indices for the three abilities make a reader that swaps two of them land on
        // another cell.
        person.abi_em_idx = 1;
        person.abi_ub_idx = 2;
        person.abi_ib_idx = 3;
        person.cap_idx[0] = 7;
        person.fam_cap_idx = 30;
        person.consump_c_idx = 3;
        person.consump_e_idx = 6;
        for (int t = 0; t < AGE; ++t) {
            // Capital is 7 in period 0 and 8 afterwards, so a lookup with the wrong period's
            // capital misses the planted state.
            person.cap_idx[t] = t == 0 ? 7 : 8;
            person.consump_n_idx[t] = 2; // taste -0.0006 for NON_INCORP
            person.consump_i_idx[t] = 4; // taste +0.00033 for INCORP
        }
    }
    // Options of one state with the given slot best; next capital first_capital + s.
    static StateOptions options_with_best(int best_slot, int first_capital) {
        StateOptions o{};
        for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
            o.value[slot] = slot == best_slot ? 10.0 : -10.0;
            // The index encodes slot and shock: from 30, slot 3 and shock 2 give 30 + 30 + 2 = 62.
            for (int s = 0; s < SHOCK; ++s) o.next_capital[slot][s] = static_cast<CapitalIndex>(first_capital + 10 * slot + s);
        }
        return o;
    }
    // Storage grows just far enough to hold the state. A later call that grows it again can move
    // the elements, so a reference returned earlier must not be used after that.
    StateOptions& working_state(int t, int edu) {
        const std::size_t at = working_index(0, t, solver_cell(edu, 1, 2, 3), person.cap_idx[t]);
        if (storage.working.size() <= at) storage.working.resize(at + 1);
        return storage.working[at];
    }
    // The values of college and elite depend on family capital, here 30, while the value without
    // college is stored apart and has no such index. Both are planted at 7, the person's capital
    // in period 0.
    void plant_school(double no_college, double college, double elite, int college_next, int elite_next) {
        const int cell = ability_cell(1, 2, 3);
        const std::size_t at = schooling_index(0, cell, 7, 30), nc = no_college_index(0, cell, 7);
        if (storage.schooling.size() <= at) storage.schooling.resize(at + 1);
        if (storage.no_college_value.size() <= nc) storage.no_college_value.resize(nc + 1);
        storage.schooling[at] = {college, elite, static_cast<CapitalIndex>(college_next), static_cast<CapitalIndex>(elite_next)};
        storage.no_college_value[nc] = no_college;
    }
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
    ModelStorage storage;
    PersonRecord person{};
};

TEST_F(PolicyLookup, ReadersFindTheStateAndItsBestOption) {
    StateOptions& state = working_state(1, COLLEGE);
    state = options_with_best(INCORP_CONTINUED_SLOT, 30);
    // Working at 0 lies between the best option at 10 and the rest at -10, so once the continued
    // slot no longer counts the career becomes WORKER.
    state.value[FIRST_SLOT] = 0.0;
    const StateChoice continuing = working_choice_of(storage, model, person, 1, 1);
    EXPECT_EQ(continuing.career, INCORP);
    EXPECT_EQ(continuing.slot, INCORP_CONTINUED_SLOT);
    for (int s = 0; s < SHOCK; ++s) EXPECT_EQ(continuing.next_capital[s], 60 + s);
    // With flag 0 the INCORP entrant's slot counts, which here is worse than working.
    EXPECT_EQ(working_choice_of(storage, model, person, 1, 0).career, WORKER);

    const std::size_t at = retirement_index(0, 10, solver_cell(COLLEGE, 1, 2, 3), 8);
    storage.retirement.resize(at + 1);
    storage.retirement[at] = options_with_best(NON_INCORP_SLOT, 20);
    const StateChoice retired = retirement_choice_of(storage, model, person, 10, 2);
    EXPECT_EQ(retired.career, NON_INCORP);
    for (int s = 0; s < SHOCK; ++s) EXPECT_EQ(retired.next_capital[s], 30 + s);
    // A retiree who carried no business in has only the pension.
    const StateChoice pension = retirement_choice_of(storage, model, person, 10, 0);
    EXPECT_EQ(pension.career, RETIRE);
    EXPECT_EQ(pension.next_capital[0], 20);

    plant_school(0.0, 0.0, 10.0, 5, 12);
    const SchoolChoice school = school_choice_of(storage, model, person);
    EXPECT_EQ(school.edu, ELITE);
    EXPECT_EQ(school.next_capital, 12);
    EXPECT_EQ(initial_value_at(storage, model, person), sp.consump_e_grid[6] + 10.0);
}

TEST_F(PolicyLookup, TasteShocksOfThePeriodBreakEqualBusinessValues) {
    // Equal business values: the taste shocks decide, NON_INCORP's (index 2, negative)
    // against INCORP's (index 4, positive); read the other way round NON_INCORP would win.
    StateOptions& state = working_state(1, COLLEGE);
    state = options_with_best(NON_INCORP_SLOT, 30);
    state.value[INCORP_ENTERED_SLOT] = state.value[NON_INCORP_SLOT];
    EXPECT_EQ(working_choice_of(storage, model, person, 1, 0).career, INCORP);
    // Swapping the indices flips the signs to about +0.0006 for NON_INCORP and -0.00033 for
    // INCORP, and with them the winner.
    person.consump_n_idx[1] = 4;
    person.consump_i_idx[1] = 2;
    EXPECT_EQ(working_choice_of(storage, model, person, 1, 0).career, NON_INCORP);
}

TEST_F(PolicyLookup, FirstPeriodOfAStudentIsSchool) {
    plant_school(0.0, 10.0, 0.0, 9, 12);
    const PeriodOutcome out = live_first_period(person, storage, model, WAGE, RATE);
    EXPECT_EQ(person.edu, COLLEGE);
    EXPECT_EQ(out.career, -1);
    EXPECT_EQ(person.cap_idx[1], 9);
}

TEST_F(PolicyLookup, FirstPeriodWithoutCollegeWorksWithFlagZero) {
    plant_school(10.0, 0.0, 0.0, 5, 12); // the schooling capital of NO_COLLEGE is never read
    // The person still carries COLLEGE from SetUp, so this state is found only if the step stores
    // the new education before the lookup.
    working_state(0, NO_COLLEGE) = options_with_best(FIRST_SLOT, 14);
    const PeriodOutcome out = live_first_period(person, storage, model, WAGE, RATE);
    EXPECT_EQ(person.edu, NO_COLLEGE);
    EXPECT_EQ(person.career[0], WORKER);
    EXPECT_FALSE(out.no_choice);
    EXPECT_EQ(person.cap_idx[1], 14 + person.w_shock_idx[0]);
    EXPECT_EQ(person.income[0], worker_earnings(model, sp.abi_em_grid[1], NO_COLLEGE, 0, sp.w_shock_grid[0], WAGE));
}

TEST_F(PolicyLookup, LaterWorkingPeriodReadsTheFlagOfThePreviousPeriod) {
    // INCORP is best for an entrant, NON_INCORP beats a continuing INCORP.
    StateOptions& state = working_state(1, COLLEGE);
    state = options_with_best(INCORP_ENTERED_SLOT, 20);
    // With flag 1 the entrant's 10 is out of reach and a continuing INCORP has -10, so 5 wins;
    // with flag 0 the 10 wins.
    state.value[NON_INCORP_SLOT] = 5.0;
    person.bus_type[0] = 1;
    live_working_period(person, 1, storage, model, WAGE, RATE, false);
    EXPECT_EQ(person.career[1], NON_INCORP);
    person.bus_type[0] = 0;
    live_working_period(person, 1, storage, model, WAGE, RATE, false);
    EXPECT_EQ(person.career[1], INCORP);
}

} // namespace
