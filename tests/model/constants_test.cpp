// The constants header: declared types, and the widened values that the
// formulas see when a single-precision constant meets a double.
#include "model/constants.h"

#include <gtest/gtest.h>

#include <type_traits>

// A constant declared double instead of float would silently change every
// printed number, so the types are part of the contract.
static_assert(std::is_same_v<decltype(ITER), const int>);
// decltype of a named constant gives its declared type with the const, so dropping the const fails
// here as well as changing the number type.
static_assert(std::is_same_v<decltype(num_id), const int>);
static_assert(std::is_same_v<decltype(ABI), const int>);
static_assert(std::is_same_v<decltype(SHOCK), const int>);
// A short is promoted to int in arithmetic, so a changed type would leave sums and loops looking
// the same; the check on the declaration catches it.
static_assert(std::is_same_v<decltype(AGE), const short>);
static_assert(std::is_same_v<decltype(RETIRE_AGE), const short>);
static_assert(std::is_same_v<decltype(VIVOS_AGE), const short>);
static_assert(std::is_same_v<decltype(EDU), const short>);
static_assert(std::is_same_v<decltype(COLLEGE), const short>);
static_assert(std::is_same_v<decltype(INCORP), const short>);
static_assert(std::is_same_v<decltype(EXP_BUS_TYPE), const short>);
static_assert(std::is_same_v<decltype(EXP_BUS_TYPE_RETIRE), const short>);
static_assert(std::is_same_v<decltype(CAP), const short>);
// The capital grid's numbers are doubles, so the grid sums tested below are not rounded to single
// precision.
static_assert(std::is_same_v<decltype(CAP_STEP), const double>);
static_assert(std::is_same_v<decltype(CAP_MIN), const double>);
static_assert(std::is_same_v<decltype(CAP_MAX), const double>);
static_assert(std::is_same_v<decltype(COLLEGE_COST), const double>);
static_assert(std::is_same_v<decltype(BETA), const float>);
static_assert(std::is_same_v<decltype(SIGMA), const float>);
static_assert(std::is_same_v<decltype(P), const float>);
static_assert(std::is_same_v<decltype(R), const float>);
static_assert(std::is_same_v<decltype(DELTA), const float>);
static_assert(std::is_same_v<decltype(LAMBDA_E), const float>);
static_assert(std::is_same_v<decltype(NU_UB), const float>);
static_assert(std::is_same_v<decltype(NU_IB), const float>);
static_assert(std::is_same_v<decltype(PROD_I), const float>);
static_assert(std::is_same_v<decltype(PROD_A), const float>);
static_assert(std::is_same_v<decltype(RANGE_ABI), const float>);
static_assert(std::is_same_v<decltype(RANGE_SHOCK), const float>);
static_assert(std::is_same_v<decltype(ABI_EM_STD), const float>);
static_assert(std::is_same_v<decltype(CONSUMP_N_STD), const float>);
static_assert(std::is_same_v<decltype(I_COST), const float>);
// The type of an array includes its bounds, so this line and the next also fix the lengths that
// the loops below write out as 8, 7 and 15.
static_assert(std::is_same_v<decltype(ZETA), const float[8]>);
static_assert(std::is_same_v<decltype(K_CON_DIST), const float[7][15]>);
static_assert(std::is_same_v<decltype(COEF_ABI), const float[7]>);
// Removing the extent leaves only the element type, so these two tables may change length without
// failing here.
static_assert(std::is_same_v<std::remove_extent_t<decltype(ELITE_TUITION)>, const float>);
static_assert(std::is_same_v<std::remove_extent_t<decltype(COEF_K)>, const float>);

namespace {

struct WidenedCase {
    const char* name;
    float constant;
    double widened;
};

TEST(ConstantsTest, SinglePrecisionConstantsWidenToTheirFloatValues) {
    const WidenedCase cases[] = {
        {"BETA", BETA, 0.8149999976158142},
        {"P", P, 0.4000000059604645},
        {"LAMBDA_E", LAMBDA_E, 1.2200000286102295},
        {"PROD_I", PROD_I, 4.099999904632568},
        {"PROD_A", PROD_A, 2186.330078125},
        {"R", R, 0.21699999272823334},
        {"R_ORIGINAL", R_ORIGINAL, 0.21699999272823334},
        {"DELTA", DELTA, 0.2660999894142151},
        {"NU_UB", NU_UB, 0.6000000238418579},
        {"NU_IB", NU_IB, 0.699999988079071},
        {"RHO_IB", RHO_IB, 0.10000000149011612},
        {"ABI_EM_STD", ABI_EM_STD, 0.3499999940395355},
        {"ABI_UB_STD", ABI_UB_STD, 0.3499999940395355},
        {"ABI_IB_STD", ABI_IB_STD, 0.3499999940395355},
        {"THETA_EM", THETA_EM, 0.6000000238418579},
        {"THETA_UB", THETA_UB, 0.10000000149011612},
        {"THETA_IB", THETA_IB, 0.4000000059604645},
        {"SIGMA", SIGMA, 1.5},
        {"PROD_N", PROD_N, 20.0},
        {"I_COST", I_COST, 50000.0},
        {"W", W, 21000.0},
        {"ELITE_TUITION[0]", ELITE_TUITION[0], 132184.0},
    };
    // Widening a float to double is exact, so equality needs no tolerance. 0.815, for example,
    // becomes 0.8149999976158142, while 1.5 and 50000 are unchanged.
    for (const WidenedCase& c : cases) EXPECT_EQ(static_cast<double>(c.constant), c.widened) << c.name;
}

TEST(ConstantsTest, DerivedFactorsFormedInDoubleFromWidenedValues) {
    // The cast comes before the subtraction, so the result keeps double precision: 1 -
    // 0.2660999894142151 = 0.7339000105857849. Subtracting in float would round it to fewer
    // digits.
    EXPECT_EQ(1.0 - static_cast<double>(DELTA), 0.7339000105857849);
    EXPECT_EQ(1.0 + static_cast<double>(LAMBDA_E), 2.2200000286102295);
    // Here the subtraction is done in float and widened afterwards; 1 - 1.5 = -0.5 is exact either
    // way.
    EXPECT_EQ(static_cast<double>(1.0f - SIGMA), -0.5);
}

TEST(ConstantsTest, CapitalGridSpansDebtToTopAmount) {
    // CAP points have CAP - 1 steps between them, so the last index must land exactly on the top
    // amount.
    EXPECT_EQ(CAP_MIN + (CAP - 1) * CAP_STEP, CAP_MAX);
    EXPECT_EQ(CAP_MIN + 6 * CAP_STEP, 0.0);  // index 6 is zero capital
}

TEST(ConstantsTest, SurvivalProbabilitiesFallToZeroInTheLastPeriod) {
    EXPECT_EQ(std::extent_v<decltype(ZETA)>, 8u);
    EXPECT_EQ(ZETA[7], 0.0f);
    // A strict fall that ends at zero also means that each earlier probability is above zero.
    for (int i = 1; i < 8; ++i) EXPECT_LT(ZETA[i], ZETA[i - 1]) << i;
    EXPECT_EQ(ZETA[0], 0.95f);
}

TEST(ConstantsTest, InitialCapitalBracketRowsArePercentages) {
    for (int row = 0; row < 7; ++row) {
        // The float entries are added in double, so the sum gathers little rounding error of its
        // own.
        double sum = 0.0;
        for (int col = 0; col < 15; ++col) sum += K_CON_DIST[row][col];
        // The rows need not add up to exactly 100: sums from 99.98 to 100.03 pass, and the extra
        // 1e-4 absorbs the rounding of the entries to float.
        EXPECT_GE(sum, 99.98 - 1e-4) << "row " << row;
        EXPECT_LE(sum, 100.03 + 1e-4) << "row " << row;
    }
}

}  // namespace
