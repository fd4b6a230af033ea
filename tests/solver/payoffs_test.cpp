// Period formulas and the small solver steps shared by every Bellman stage.
// Expected numbers use the widened single-precision constants written out,
// so a constant formed in double, or a changed evaluation order, shows up.
#include "solver/payoffs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "solver/search/capital_search.h"
#include "tests/solver/reference/literal_searches.h"
#include "tests/support/default_model.h"

namespace {

// MODEL_UTILITY refers into M, so the two must stay in this order: namespace-scope references in
// one file are initialised from top to bottom.
const Model& M = default_model();
const CrraUtility& MODEL_UTILITY = M.utility;

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Equal as doubles, with NaN matching NaN and the sign of zero compared too.
void expect_same_double(double actual, double expected, const char* label) {
    // NaN compares unequal to itself, so it has to be settled before the equality check; the sign
    // and payload of the NaN are not looked at.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << label << ": " << actual;
        return;
    }
    EXPECT_EQ(actual, expected) << label;
    // 0.0 == -0.0 holds, so the equality check alone cannot tell the two zeros apart.
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << label << ": sign";
}

// One row of a table. The actual value is computed while the table is built, so the calls have all
// run before the first check, and the label tells which row failed.
struct FormulaCase {
    const char* label;
    double actual;
    double expected;
};

// The grid runs in steps of 10000 from -60000, so the level at index i is -60000 + 10000*i: index
// 7 gives -60000 + 70000 = 10000. Index 6 is zero capital. The inverse is checked at grid points
// only.
TEST(PayoffsTest, CapitalGridMapsIndexAndAmount) {
    const FormulaCase cases[] = {
        {"capital_level(0)", capital_level(0), -60000.0},
        {"capital_level(6)", capital_level(6), 0.0},
        {"capital_level(7)", capital_level(7), 10000.0},
        {"capital_level(66)", capital_level(66), 600000.0},
        {"capital_index(-60000)", static_cast<double>(capital_index(-60000.0)), 0.0},
        {"capital_index(0)", static_cast<double>(capital_index(0.0)), 6.0},
        {"capital_index(600000)", static_cast<double>(capital_index(600000.0)), 66.0},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// The exponent is 1 - sigma, so -0.5 means a default sigma of 1.5, which float holds exactly and
// which therefore cannot reveal the precision used. 0.7 and 2.2 have no exact float, so their
// exponents do.
TEST(PayoffsTest, UtilityExponentIsFormedInSinglePrecision) {
    EXPECT_EQ(MODEL_UTILITY.exponent, -0.5);
    EXPECT_FALSE(MODEL_UTILITY.logarithmic);
    EXPECT_EQ(crra_utility_of(0.7f).exponent, 0.30000001192092896); // 1 - 0.7f in float, not 0.3
    EXPECT_EQ(crra_utility_of(2.2f).exponent, -1.2000000476837158);
    EXPECT_TRUE(crra_utility_of(1.0f).logarithmic);
    // With a zero exponent (c^e - 1)/e would be 0/0, so the flag has to select log(c) instead.
    EXPECT_EQ(crra_utility_of(1.0f).exponent, 0.0);
    EXPECT_FALSE(crra_utility_of(1.0000001f).logarithmic); // the nearest float above 1 is not the log
}

// Away from the log, u(c) = (c^e - 1)/e with e = 1 - sigma. At sigma 2, e is -1 and u(4) = (0.25 -
// 1)/-1 = 0.75. The sign of the zero at c = 1 follows the divisor: 0/0.5 is 0.0 but 0/-1 is -0.0,
// hence the different expectations.
TEST(PayoffsTest, CrraUtilityAtOtherRiskAversions) {
    const CrraUtility half = crra_utility_of(0.5f), log_utility = crra_utility_of(1.0f), two = crra_utility_of(2.0f),
                      five = crra_utility_of(5.0f);
    const FormulaCase cases[] = {
        // e = 0.5: u = (sqrt(c) - 1)/0.5, finite at zero consumption.
        {"sigma 0.5, u(4)", crra_utility(4.0, half), 2.0},
        {"sigma 0.5, u(1) is a positive zero", crra_utility(1.0, half), 0.0},
        {"sigma 0.5, u(0) = -1/e", crra_utility(0.0, half), -2.0},
        {"sigma 0.5, u(-1)", crra_utility(-1.0, half), NaN},
        // The limit log(c).
        {"sigma 1, u(1)", crra_utility(1.0, log_utility), 0.0},
        {"sigma 1, u(e^2)", crra_utility(std::exp(2.0), log_utility), std::log(std::exp(2.0))},
        {"sigma 1, u(0)", crra_utility(0.0, log_utility), -INF},
        {"sigma 1, u(-0)", crra_utility(-0.0, log_utility), -INF},
        {"sigma 1, u(-1)", crra_utility(-1.0, log_utility), NaN},
        {"sigma 2, u(4)", crra_utility(4.0, two), 0.75},
        {"sigma 2, u(1)", crra_utility(1.0, two), -0.0},
        {"sigma 2, u(0)", crra_utility(0.0, two), -INF},
        // Large consumption: pow is below half an ulp of 1, so p - 1 rounds to -1 and u is 1/4 exactly.
        {"sigma 5, u(1e5)", crra_utility(1e5, five), 0.25},
        {"sigma 5, u(2)", crra_utility(2.0, five), (0.0625 - 1.0) / -4.0},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// The default e is -0.5: u(0.25) = (2 - 1)/-0.5 = -2, and at zero consumption c^e is infinite,
// which gives -inf. The capital search cases below count on these raw results, since a total of
// -inf or NaN is not chosen there.
TEST(PayoffsTest, CrraUtilityHasNoFloorOrClamp) {
    const FormulaCase cases[] = {
        {"u(1) is a negative zero", crra_utility(1.0, MODEL_UTILITY), -0.0},
        {"u(4)", crra_utility(4.0, MODEL_UTILITY), 1.0},
        {"u(0.25)", crra_utility(0.25, MODEL_UTILITY), -2.0},
        {"u(0)", crra_utility(0.0, MODEL_UTILITY), -INF},
        {"u(-1)", crra_utility(-1.0, MODEL_UTILITY), NaN},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// The experience checks below would also pass with a double holding 5.0, so the type is pinned
// here. decltype does not evaluate the call, which is why M can appear in a compile-time check.
static_assert(std::is_same_v<decltype(work_experience(0, 0)), float>);
static_assert(std::is_same_v<decltype(experience_profile(M, 0.0f)), float>);

// Experience is the age, less one for COLLEGE and ELITE. It is not floored at zero: a graduate of
// age 0 has -1, and the profile is evaluated there too.
TEST(PayoffsTest, GraduatesHaveOnePeriodLessExperience) {
    struct Case {
        int age, edu;
        float expected;
    };
    const Case cases[] = {
        {0, NO_COLLEGE, 0.0f}, {0, COLLEGE, -1.0f}, {0, ELITE, -1.0f}, {5, NO_COLLEGE, 5.0f}, {5, ELITE, 4.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(work_experience(c.age, c.edu), c.expected) << c.age << "," << c.edu;
}

// The values fit 0.3*x - 0.03*x^2: at 5 that is 1.5 - 0.75 = 0.75. At 10 the two terms of about 3
// do not quite cancel in float; what remains is 2^-22, one float step at 3, and double arithmetic
// would leave a different remainder.
TEST(PayoffsTest, ExperienceProfileIsSinglePrecision) {
    const FormulaCase cases[] = {
        {"profile(-1)", experience_profile(M, -1.0f), -0.33000001311302185},
        {"profile(0)", experience_profile(M, 0.0f), 0.0},
        {"profile(5)", experience_profile(M, 5.0f), 0.7500000596046448},
        {"profile(10) is not 0", experience_profile(M, 10.0f), 2.384185791015625e-07},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// Each exponent is 1/(alpha - 1), where alpha is the power on business capital, 0.6 and 0.7 held
// as floats: 1/(0.6 - 1) = -2.5. Widening to double shows the float's exact value, which is off
// -2.5 from the seventh decimal on.
TEST(PayoffsTest, BusinessExponentsAreFormedInSinglePrecision) {
    EXPECT_EQ(static_cast<double>(business_kind(M, NON_INCORP).exponent), -2.500000238418579);
    EXPECT_EQ(static_cast<double>(business_kind(M, INCORP).exponent), -3.3333332538604736);
}

// Earnings are exp(shock + profile) * ((exp(ability + education term) * 5) * w); the brackets in
// the expected values keep that order, as regrouping can change the last bit. The first row
// reduces to 1 * ((1 * 5) * 21000) = 105000. The college row at age 0 uses the profile at -1, the
// elite row at age 6 the profile at 5. In the INCORP rows the earnings potential is 5 and enters
// as 5^0.1.
TEST(PayoffsTest, IncomeFormulasUseWidenedConstantsInOrder) {
    const double w = 21000.0;
    const FormulaCase cases[] = {
        {"worker, no college, age 0", worker_earnings(M, 0.0, NO_COLLEGE, 0, 0.0, w), 105000.0},
        {"worker, college, age 0",
         worker_earnings(M, 0.25, COLLEGE, 0, 0.5, w),
         std::exp(0.5 + -0.33000001311302185) * ((std::exp(0.25 + 0.31000000238418579) * 5) * w)},
        {"worker, elite, age 6",
         worker_earnings(M, -0.25, ELITE, 6, -1.0, w),
         std::exp(-1.0 + 0.75000005960464478) * ((std::exp(-0.25 + 0.5) * 5) * w)},
        // The profile's exponential is single precision here (expf, widened).
        {"earnings potential, age 5", earnings_potential(M, 0.0, NO_COLLEGE, 5), 10.585000514984131},
        {"pension", pension_income(M, 0.0, NO_COLLEGE, w), 1.6803465684853656 * ((w * 0.4000000059604645) * 5.0)},
        // RHO_UB is 0, so the earnings potential drops out for NON_INCORP.
        {"NON_INCORP productivity", business_productivity(M, NON_INCORP, 0.0, 0.7, COLLEGE, 5, 0.0),
         (5 * std::exp(0.28000000119209290)) * 20.0},
        {"INCORP productivity", business_productivity(M, INCORP, 0.0, 0.0, NO_COLLEGE, 0, 0.0),
         std::pow(5.0, 0.10000000149011612) * (5.0 * 4.099999904632568)},
        {"INCORP productivity with shock", business_productivity(M, INCORP, 0.1, 0.0, NO_COLLEGE, 0, 0.5),
         std::pow(5.0, 0.10000000149011612) * (std::exp(0.5) * ((5 * std::exp(0.1)) * 4.099999904632568))},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// The optimum solves alpha * z * k^(alpha - 1) = r + 0.2661 and is cut at 2.22 times own capital.
// With z = 1e6 and 10000 of own capital the limit binds at about 22200; with zero own capital it
// leaves nothing. In the two optimum rows own capital is 600000, so the limit is about 1332000 and
// the optima, near 172000 and 7400, stay below it.
TEST(PayoffsTest, BusinessCapitalIsTheUnconstrainedOptimumUpToTheBorrowingLimit) {
    const double r = 0.217;
    const FormulaCase cases[] = {
        {"NON_INCORP, zero own capital", business_capital(M, NON_INCORP, 1.0, r, 6), 0.0},
        {"INCORP, zero own capital", business_capital(M, INCORP, 1.0, r, 6), 0.0},
        {"NON_INCORP, limit at 10000", business_capital(M, NON_INCORP, 1e6, r, 7), 22200.000286102295},
        {"INCORP, limit at 10000", business_capital(M, INCORP, 1e6, r, 7), 22200.000286102295},
        {"NON_INCORP, optimum", business_capital(M, NON_INCORP, 100.0, r, 66),
         std::pow((r + 0.2660999894142151) / (0.6000000238418579 * 100.0), -2.500000238418579)},
        {"INCORP, optimum", business_capital(M, INCORP, 10.0, r, 66),
         std::pow((r + 0.2660999894142151) / (0.699999988079071 * 10.0), -3.3333332538604736)},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// Cash is (1 + r) * (own - kb) plus output plus 0.7339 of kb, less 50000 when an INCORP enters.
// With no capital at all just the entry charge is left. Borrowing to the limit turns the first
// term into a repayment with interest: 1.25 * (10000 - 22200) = -15250.
TEST(PayoffsTest, BusinessCashOnHandChargesEntryOnlyToIncorp) {
    const double kb = 22200.000286102295;
    const FormulaCase cases[] = {
        {"INCORP entering with nothing", business_cash_on_hand(M, INCORP, 6, 0.0, 1.0, 0.217, true), -50000.0},
        {"INCORP continuing with nothing", business_cash_on_hand(M, INCORP, 6, 0.0, 1.0, 0.217, false), 0.0},
        {"NON_INCORP never pays entry", business_cash_on_hand(M, NON_INCORP, 6, 0.0, 1.0, 0.217, true), 0.0},
        {"NON_INCORP on own capital", business_cash_on_hand(M, NON_INCORP, 7, 10000.0, 2.0, 0.25, true),
         1.25 * (10000.0 - 10000.0) + (std::pow(10000.0, 0.6000000238418579) * 2.0 + 10000.0 * 0.7339000105857849)},
        {"INCORP borrowing to the limit", business_cash_on_hand(M, INCORP, 7, kb, 2.0, 0.25, true),
         1.25 * (10000.0 - kb) + ((std::pow(kb, 0.699999988079071) * 2.0 + kb * 0.7339000105857849) - 50000.0)},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// Family index 66 is capital of 600000, which wipes out the aid at base 7266 up to em index 4,
// while indices 5 and 6 get the same 5212.17. Em index 2 gets zero at base 7266 yet 3002.79 at
// base 12440, which shows the floor at work.
TEST(PayoffsTest, CollegeAidFallsWithFamilyCapitalAndNeverGoesNegative) {
    struct Case {
        double base;
        int family_index, em_index;
        double expected;
    };
    const Case cases[] = {
        {7266.0, 66, 0, 0.0},
        {7266.0, 66, 1, 0.0},
        {7266.0, 66, 2, 0.0},
        {7266.0, 66, 3, 0.0},
        {7266.0, 66, 4, 0.0},
        {7266.0, 66, 5, 5212.169031679998},
        {7266.0, 66, 6, 5212.169031679998},
        {12440.0, 66, 2, 3002.7930316799975},
        {7266.0, 6, 3, 55607.44903167999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(college_aid(M, c.base, c.family_index, c.em_index), c.expected)
            << c.base << " family " << c.family_index << " em " << c.em_index;
}

// The budget is (aid + (own capital - cost)) * (1 + r). For COLLEGE a subsidy of 0.7 leaves 0.3 *
// 51044 = 15313.2 to pay; own index 6 adds nothing, so the result is (55607.45 - 15313.2) * 1.25,
// about 50367.8. ELITE pays 132184 whatever the subsidy, so its two rows expect the same number.
TEST(PayoffsTest, SchoolBudgetSubsidisesOnlyCollege) {
    const double r = 0.25;  // r + 1 is exact
    const double just_below_one = 0.9999999999999999;
    const FormulaCase cases[] = {
        {"college cost at 0.7", college_cost(M, 0.7), 15313.200000000003},
        {"college cost just below 1", college_cost(M, just_below_one), 5.667022406896649e-12},
        {"COLLEGE at 0.7", school_cash_on_hand(M, COLLEGE, 6, 6, 3, r, 0.7),
         (55607.44903167999 + (0.0 - 15313.200000000003)) * 1.25},
        // The student's share is tiny but not zero, so the budget is negative.
        {"COLLEGE just below 1, no aid", school_cash_on_hand(M, COLLEGE, 6, 66, 0, r, just_below_one),
         (0.0 + (0.0 - 5.667022406896649e-12)) * 1.25},
        {"ELITE at 0.7", school_cash_on_hand(M, ELITE, 20, 66, 2, r, 0.7),
         (3002.7930316799975 + (140000.0 - 132184.0)) * 1.25},
        {"ELITE just below 1", school_cash_on_hand(M, ELITE, 20, 66, 2, r, just_below_one),
         (3002.7930316799975 + (140000.0 - 132184.0)) * 1.25},
    };
    for (const FormulaCase& c : cases) expect_same_double(c.actual, c.expected, c.label);
}

// Continuation vector of the capital grid, every entry set to one value.
std::vector<double> flat_continuation(double value) { return std::vector<double>(CAP, value); }

struct SearchCase {
    const char* label;
    double cash;
    // A capital amount, not an index: 0 starts the scan at index 6 and CAP_MIN, which is -60000,
    // starts it at index 0.
    int start;
    std::vector<double> ev;
    double value;
    int choice;
};

// Each affordable level scores u(cash - level) plus its continuation. A later level wins only when
// strictly better than the best so far, which begins at INFEASIBLE_VALUE with NO_CHOICE, so a
// search that finds nothing better returns that pair.
TEST(PayoffsTest, CapitalSearchScansUpwardsAndKeepsTheFirstMaximiser) {
    std::vector<double> tie = flat_continuation(0.0);
    tie[6] = 1.0;
    tie[7] = crra_utility(10004.0, MODEL_UTILITY);  // u(10004) + 1 == u(4) + ev[7]
    std::vector<double> nan_at_zero = flat_continuation(0.0);
    // With cash 10004 index 6 totals NaN and index 7 leaves 4 to consume, so the expected value is
    // u(4) + 0 = 1.
    nan_at_zero[6] = NaN;
    std::vector<double> rising(CAP);
    // This utility stays below 2, so gains of 1e6 per index outweigh the lost consumption and the
    // scan has to reach the last level, 66.
    for (int c = 0; c < CAP; ++c) rising[c] = 1e6 * c;
    std::vector<double> huge_at_seven = flat_continuation(0.0);
    // With cash 10000 index 7 leaves zero consumption, and -inf + 1e300 is still -inf, so even
    // this reward cannot win.
    huge_at_seven[7] = 1e300;

    // In the row with cash -55000, index 0 leaves -55000 + 60000 = 5000 to consume, while index 1
    // would leave -5000, so index 0 is the one feasible choice.
    const SearchCase cases[] = {
        {"negative cash", -1.0, 0, flat_continuation(0.0), INFEASIBLE_VALUE, NO_CHOICE},
        {"zero cash: only zero consumption", 0.0, 0, flat_continuation(0.0), INFEASIBLE_VALUE, NO_CHOICE},
        {"below the schooling start", -60001.0, static_cast<int>(CAP_MIN), flat_continuation(0.0), INFEASIBLE_VALUE,
         NO_CHOICE},
        {"schooling start maps to index 0", -55000.0, static_cast<int>(CAP_MIN), flat_continuation(0.5),
         crra_utility(5000.0, MODEL_UTILITY) + 0.5, 0},
        {"flat continuation keeps capital 0", 25000.0, 0, flat_continuation(0.0), crra_utility(25000.0, MODEL_UTILITY), 6},
        {"tie goes to the lower capital", 10004.0, 0, tie, crra_utility(10004.0, MODEL_UTILITY) + 1.0, 6},
        {"zero consumption never wins", 10000.0, 0, huge_at_seven, crra_utility(10000.0, MODEL_UTILITY), 6},
        {"NaN never wins", 10004.0, 0, nan_at_zero, 1.0, 7},
        {"all NaN", 1e6, 0, flat_continuation(NaN), INFEASIBLE_VALUE, NO_CHOICE},
        {"all -inf", 1e6, 0, flat_continuation(-INF), INFEASIBLE_VALUE, NO_CHOICE},
        // The search starts from the sentinel, so worse values are never taken.
        {"below the sentinel", 1e6, 0, flat_continuation(-20000.0), INFEASIBLE_VALUE, NO_CHOICE},
        {"top of the grid is reachable", 1e9, 0, rising, crra_utility(1e9 - 600000.0, MODEL_UTILITY) + 66e6, 66},
    };
    for (const SearchCase& c : cases) {
        // The plain scan is held to the table first, so a wrong expected number shows up here and
        // not just as a fault of the fast search.
        const SearchResult literal = literal_capital_search(c.cash, c.start, c.ev.data());
        expect_same_double(literal.value, c.value, c.label);
        EXPECT_EQ(literal.choice, c.choice) << c.label;
        // The screened search of the stages, on each path this machine runs.
        for (KernelPath path : {KernelPath::portable, KernelPath::avx2}) {
            if (!kernel_path_available(path)) continue;
            PreparedContinuation prepared;
            prepare_continuation_on(path, c.ev.data(), MODEL_UTILITY, prepared);
            const SearchResult fast = capital_search_on(path, c.cash, c.start, prepared);
            expect_same_double(fast.value, c.value, c.label);
            EXPECT_EQ(fast.choice, c.choice) << c.label;
        }
    }
}

// The taste expectation over a stored block V[c][s1][s2].
void taste_expectation_of_block(const double* block, const double pn[SHOCK], const double pi[SHOCK], double beta,
                                double ev[CAP]) {
    taste_expectation([block](int c, int s1, int s2) { return block[(c * SHOCK + s1) * SHOCK + s2]; }, pn, pi, beta,
                      ev);
}

// A next-period block [CAP][SHOCK][SHOCK], flattened.
std::vector<double> value_block(double fill) { return std::vector<double>(CAP * SHOCK * SHOCK, fill); }
// Same row-major layout as the lambda above, with s2 running fastest; the two must change
// together.
double& at(std::vector<double>& block, int c, int s1, int s2) { return block[(c * SHOCK + s1) * SHOCK + s2]; }

// The weights leave a single pair, s1 = 2 and s2 = 5, whose entry is c + 1. If the two probability
// vectors were swapped, the sum would pick entry (5, 2), which holds the filler 1e6 and gives
// about 815000.
TEST(PayoffsTest, TasteExpectationPairsTheNonIncorpShockWithTheMiddleIndex) {
    std::vector<double> block = value_block(1e6);
    for (int c = 0; c < CAP; ++c) at(block, c, 2, 5) = c + 1.0;
    const double pn[SHOCK] = {0, 0, 1, 0, 0, 0, 0};
    const double pi[SHOCK] = {0, 0, 0, 0, 0, 1, 0};
    double ev[CAP];
    taste_expectation_of_block(block.data(), pn, pi, M.discount, ev);
    for (int c = 0; c < CAP; ++c) EXPECT_EQ(ev[c], (c + 1.0) * 0.8149999976158142) << c;
}

// Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and the later -1e16 leaves 0.
// Unit weights and a beta of 1 keep the products exact, so the order of the additions alone
// decides the result.
TEST(PayoffsTest, TasteExpectationSumsInnerShockFastest) {
    std::vector<double> block = value_block(0.0);
    const int c = 40;
    at(block, c, 0, 0) = 1e16;
    at(block, c, 0, 1) = 1.0;  // absorbed by 1e16 before it is cancelled
    at(block, c, 1, 0) = -1e16;
    const double ones[SHOCK] = {1, 1, 1, 1, 1, 1, 1};
    double ev[CAP];
    taste_expectation_of_block(block.data(), ones, ones, 1.0, ev);
    EXPECT_EQ(ev[c], 0.0);  // summing the outer index fastest would give 1
    // The neighbouring capital level must stay untouched by the large entries at c.
    EXPECT_EQ(ev[c - 1], 0.0);
}

// With one non-zero entry the sum adds nothing but zeros to a single product, about 3 * 0.815 *
// 0.2108 * 0.1109, so the last bits depend on the grouping alone.
TEST(PayoffsTest, TasteExpectationMultipliesLeftToRight) {
    std::vector<double> block = value_block(0.0);
    at(block, 0, 2, 1) = 3.0;
    const double pn[SHOCK] = {0, 0, 0.21078608625030659, 0, 0, 0, 0};
    const double pi[SHOCK] = {0, 0.11086490165864232, 0, 0, 0, 0, 0};
    double ev[CAP];
    taste_expectation_of_block(block.data(), pn, pi, 0.8149999976158142, ev);
    // ((3*beta)*pn)*pi; every other grouping of the product rounds differently.
    EXPECT_EQ(ev[0], 0.057136663810956057);
}

// An infeasible shock keeps its weight at -9999: it is not dropped, and the other weights are not
// rescaled. Here 3 - 2499.75 = -2496.75, so even a one in four chance of it makes the option very
// poor.
TEST(PayoffsTest, ShockExpectationPenalisesAnUnaffordableShock) {
    const double p[SHOCK] = {0, 0, 0, 0, 0, 0.75, 0.25};
    const double best[SHOCK] = {1, 1, 1, 1, 1, 4, INFEASIBLE_VALUE};
    EXPECT_EQ(shock_expectation(best, p), 0.75 * 4 + 0.25 * -9999.0);
}

// Ascending, 1e16 - 1e16 is 0 and the 1 is then added to it. Descending, 1 - 1e16 rounds to -1e16
// and the sum ends at 0.
TEST(PayoffsTest, ShockExpectationAccumulatesInAscendingOrder) {
    const double p[SHOCK] = {1, 1, 1, 1, 1, 1, 1};
    const double best[SHOCK] = {1e16, -1e16, 1.0, 0, 0, 0, 0};
    EXPECT_EQ(shock_expectation(best, p), 1.0);  // descending order would lose the 1
}

// The tastes tn and ti are added to the two business values, not to the worker's, and the returned
// value includes the taste. The worker has to beat both businesses strictly, and NON_INCORP takes
// a tie with INCORP. In the row with tn = -0.001, NON_INCORP falls to 4.999, so INCORP, level with
// the worker at 5, wins.
TEST(PayoffsTest, CareerDecisionBreaksTiesTowardsABusiness) {
    struct Case {
        const char* label;
        double vw, vn, vi, tn, ti;
        int career;
        double value;
    };
    const Case cases[] = {
        {"all equal", 5, 5, 5, 0, 0, NON_INCORP, 5},
        {"worker strictly best", 6, 5, 5, 0, 0, WORKER, 6},
        {"worker ties NON_INCORP", 5, 5, 4, 0, 0, NON_INCORP, 5},
        {"worker ties INCORP", 5, 4, 5, 0, 0, INCORP, 5},
        {"INCORP strictly best", 4, 4, 5, 0, 0, INCORP, 5},
        {"businesses tie below worker", 6, 5, 5, 0.5, 0.5, WORKER, 6},
        {"taste tips the tie", 5, 5, 5, -0.001, 0, INCORP, 5},
        {"taste lifts NON_INCORP over worker", 5, 5, 5, 0.001, 0, NON_INCORP, 0.001 + 5.0},
    };
    for (const Case& c : cases) {
        const CareerChoice choice = career_decision(c.vw, c.vn, c.vi, c.tn, c.ti);
        EXPECT_EQ(choice.career, c.career) << c.label;
        EXPECT_EQ(choice.value, c.value) << c.label;
    }
}

}  // namespace
