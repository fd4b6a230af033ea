/*
 * Pins the price step and the per-period additions to the economy's totals to hand-computed
 * numbers. The price tests feed chosen totals to update_prices and check how tax, wage and
 * interest follow from them. The fixture tests go the other way: each adds one or more
 * person-periods to running totals and compares all four sums, so a contribution landing in the
 * wrong sum fails too. Contributions accumulate across calls within a test, which makes later
 * expectations include earlier additions. Most comparisons are exact, so the expected expressions
 * depend on the order of the arithmetic.
 */
#include "simulation/price_update.h"

#include <sstream>

#include <gtest/gtest.h>

#include "simulation/aggregate_contributions.h"
#include "solver/payoffs.h"

#include "tests/support/default_model.h"

namespace {

const Model& model = default_model();

TEST(UpdatePrices, CobbDouglasPricesWithoutTax) {
    Aggregates totals;
    totals.agg_labour = 1000.0;
    totals.agg_capital = 31500.0 * 1000.0;
    // Capital per unit of labour is 31500. With no subsidy to finance, the tax is 0 / 5 = 0; the
    // earnings are nonzero so that this is not 0/0.
    totals.agg_gross_earnings = 5.0;
    const Prices next = update_prices(model, totals);
    EXPECT_EQ(next.tax_rate, 0.0);
    EXPECT_NEAR(next.wage, 20994.35, 0.005);
    EXPECT_NEAR(next.interest_rate, 0.2169794, 5e-8);
}

TEST(UpdatePrices, ConstantsEnterInSinglePrecision) {
    // K = L: the powers are 1 and the prices are the widened single-precision factors.
    Aggregates totals;
    totals.agg_capital = totals.agg_labour = 7.0;
    totals.agg_subsidy = 1.0;
    totals.agg_gross_earnings = 4.0;
    const Prices next = update_prices(model, totals);
    EXPECT_EQ(next.tax_rate, 0.25);
    // The tax is 1 / 4 = 0.25, so the wage keeps 0.75 of its factor, multiplied in first because
    // the comparison is exact. The interest rate below carries no such 0.75.
    EXPECT_EQ(next.wage, (0.75 * 2186.330078125) * 0.7544000148773193);
    EXPECT_EQ(next.interest_rate, 536.962646484375);
}

TEST(WritePriceLine, DefaultStreamFormatting) {
    std::ostringstream out;
    write_price_line(out, Prices{21034.5678, 0.2169, 0.0123});
    // A default stream prints six significant digits, so 21034.5678 becomes 21034.6.
    EXPECT_EQ(out.str(), "W2 = 21034.6, R2 = 0.2169, TAX2 = 0.0123\n");
}

class Contributions : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected sums rely on index 3 being exactly zero ability and zero shock. A fatal
        // failure here keeps the test body from running.
        ASSERT_EQ(sp.abi_em_grid[3], 0.0);
        ASSERT_EQ(sp.w_shock_grid[3], 0.0);
        person.abi_em_idx = 3;
        for (int t = 0; t < AGE; ++t) {
            person.cap_idx[t] = 8; // 20000
            person.w_shock_idx[t] = 3;
        }
        // Four different nonzero starting values reveal a sum that is overwritten or swapped
        // instead of added to.
        totals = Aggregates{1.0, 2.0, 3.0, 4.0};
    }
    PeriodOutcome outcome(int career, double business_capital = 0.0) {
        PeriodOutcome o{};
        o.career = career;
        o.business_capital = business_capital;
        return o;
    }
    // The model's own term, business capital minus own capital.
    void add(int t, const PeriodOutcome& o, double tax_rate, double subsidy) {
        add_period_contributions(totals, person, t, o, model, tax_rate, subsidy, OwnerCapital::business_minus_own);
    }
    void expect_totals(double k, double l, double g, double s) {
        EXPECT_EQ(totals.agg_capital, k);
        EXPECT_EQ(totals.agg_labour, l);
        EXPECT_EQ(totals.agg_gross_earnings, g);
        EXPECT_EQ(totals.agg_subsidy, s);
    }
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
    PersonRecord person{};
    Aggregates totals;
};

TEST_F(Contributions, CollegeStudentAddsCapitalAndTheSubsidisedCost) {
    person.edu = COLLEGE;
    add(0, outcome(-1), 0.3, 0.7);
    // The subsidy sum grows by 0.7 * 51044 = 35730.8, while the tax rate of 0.3 leaves no trace.
    expect_totals(1.0 + 20000.0, 2.0, 3.0, 4.0 + 0.7 * 51044.0);
}

TEST_F(Contributions, EliteStudentAddsCapitalOnly) {
    person.edu = ELITE;
    add(0, outcome(-1), 0.3, 0.7);
    expect_totals(1.0 + 20000.0, 2.0, 3.0, 4.0);
}

TEST_F(Contributions, WorkerAddsCapitalEfficiencyUnitsAndGrossEarnings) {
    person.edu = NO_COLLEGE;
    person.income[0] = 100000.0;
    // Recorded income is after tax, so gross earnings grow by 100000 / 0.8 = 125000.
    add(0, outcome(WORKER), 0.2, 0.7);
    // Zero ability, shock and experience: 5 efficiency units.
    expect_totals(1.0 + 20000.0, 2.0 + 5.0, 3.0 + 100000.0 / (1.0 - 0.2), 4.0);

    // Efficiency units are their own expression, not income over the wage.
    person.edu = ELITE;
    person.abi_em_idx = 5;
    person.w_shock_idx[6] = 1;
    // An income of 1 does not match these efficiency units, so labour derived from income would
    // fail. Period 6 also has its own shock index, which shows that the shock is read at t.
    person.income[6] = 1.0;
    Aggregates before = totals;
    add(6, outcome(WORKER), 0.2, 0.7);
    EXPECT_EQ(totals.agg_labour, before.agg_labour + efficiency_units(model, sp.abi_em_grid[5], ELITE, 6, sp.w_shock_grid[1]));
    EXPECT_EQ(totals.agg_gross_earnings, before.agg_gross_earnings + 1.0 / (1.0 - 0.2));
}

TEST_F(Contributions, BusinessOwnerAddsBorrowedCapitalOnly) {
    add(3, outcome(INCORP, 50000.0), 0.2, 0.7);
    expect_totals(1.0 + 30000.0, 2.0, 3.0, 4.0);
    add(3, outcome(NON_INCORP, 20000.0), 0.2, 0.7); // kb = a
    expect_totals(1.0 + 30000.0, 2.0, 3.0, 4.0);
    add(12, outcome(NON_INCORP, 12000.0), 0.2, 0.7);
    // 12000 in the business against 20000 owned gives -8000: an owner who uses less than their own
    // capital lowers the total.
    expect_totals(1.0 + 30000.0 - 8000.0, 2.0, 3.0, 4.0);
}

TEST_F(Contributions, NetLendingTermChangesOnlyTheOwnersCapitalInASmallPopulation) {
    // Own capital 20000 throughout: a COLLEGE student, a worker, an INCORP owner with
    // 50000 in the business, a retired NON_INCORP owner with 12000, a pensioner.
    struct PersonPeriod { int edu, t; PeriodOutcome outcome; double income; };
    const PersonPeriod lives[] = {
        {COLLEGE, 0, outcome(-1), 0.0},
        {NO_COLLEGE, 0, outcome(WORKER), 100000.0},
        {COLLEGE, 3, outcome(INCORP, 50000.0), 7.0},
        {ELITE, 12, outcome(NON_INCORP, 12000.0), -3.0},
        {NO_COLLEGE, 10, outcome(RETIRE), 9999.0},
    };
    const auto sum_over = [&](OwnerCapital term) {
        Aggregates sums;
        for (const PersonPeriod& life : lives) {
            // One record serves every life, so education and the period's income are rewritten
            // before each call, keeping the two passes identical.
            person.edu = life.edu;
            person.income[life.t] = life.income;
            add_period_contributions(sums, person, life.t, life.outcome, model, 0.2, 0.7, term);
        }
        return sums;
    };
    const Aggregates specified = sum_over(OwnerCapital::business_minus_own);
    const Aggregates net_lending = sum_over(OwnerCapital::own_minus_business);
    EXPECT_EQ(specified.agg_capital, 20000.0 + 20000.0 + 30000.0 - 8000.0 + 20000.0);
    // Only the owners' terms change sign, +30000 and -8000, taking the total from 82000 to 38000.
    EXPECT_EQ(net_lending.agg_capital, 20000.0 + 20000.0 - 30000.0 + 8000.0 + 20000.0);
    for (const Aggregates& sums : {specified, net_lending}) {
        EXPECT_EQ(sums.agg_labour, 5.0);
        // Only the worker's income counts; the 7, -3 and 9999 planted on the owners and the
        // pensioner would show up here.
        EXPECT_EQ(sums.agg_gross_earnings, 100000.0 / (1.0 - 0.2));
        EXPECT_EQ(sums.agg_subsidy, 0.7 * 51044.0);
    }
}

TEST_F(Contributions, PensionerAddsCapitalButNoLabour) {
    // A nonzero income is planted so that counting it as earnings would break the unchanged 3.0.
    person.income[10] = 9999.0;
    add(10, outcome(RETIRE), 0.2, 0.7);
    expect_totals(1.0 + 20000.0, 2.0, 3.0, 4.0);
}

} // namespace
