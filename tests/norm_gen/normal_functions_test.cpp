// Normal distribution, density and quantile. The quantile's break points are
// checked at neighbouring doubles where the central and the tail formula,
// each followed by the Halley step, end on different last bits.
#include "norm_gen/normal_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

const double P_LOW = 0.02425;
const double P_HIGH = 1 - P_LOW;

// The double `steps` representable values away from p, towards `direction`.
double doubles_away(double p, int steps, double direction) {
    for (int i = 0; i < steps; ++i) p = std::nextafter(p, direction);
    return p;
}

TEST(NormCdfTest, HalfAtTheMeanForEverySpread) {
    for (double sd : {1e-3, 0.5, 1.0, 7.25, 1e6}) EXPECT_EQ(norm_cdf(0.0, 0.0, sd), 0.5) << "sd " << sd;
    EXPECT_EQ(norm_cdf(3.0, 3.0, 2.0), 0.5);
}

TEST(NormCdfTest, StandardValuesAndSymmetry) {
    EXPECT_NEAR(norm_cdf(1.959963984540054, 0.0, 1.0), 0.975, 1e-15);
    EXPECT_NEAR(norm_cdf(-1.0, 0.0, 1.0), 0.15865525393145705, 1e-16);
    // Shifting and scaling the point with the distribution changes nothing.
    EXPECT_EQ(norm_cdf(5.0, 1.0, 2.0), norm_cdf(2.0, 0.0, 1.0));
}

TEST(NormCdfTest, ZeroSpreadGivesTheIeeeStep) {
    EXPECT_EQ(norm_cdf(1.0, 0.0, 0.0), 1.0);
    EXPECT_EQ(norm_cdf(-1.0, 0.0, 0.0), 0.0);
}

TEST(NormPdfTest, PeakUsesTheShortPi) {
    EXPECT_EQ(norm_pdf(0.0, 0.0, 1.0), 1.0 / 2.5066282731988805);
    EXPECT_EQ(norm_pdf(0.0, 0.0, 1.0), 0.39894228062936166);
    EXPECT_GT(norm_pdf(0.0, 0.0, 1.0), 0.3989422804014327); // the exact density
}

TEST(NormPdfTest, ShapeAwayFromTheMean) {
    EXPECT_EQ(norm_pdf(1.0, 0.0, 1.0), std::exp(-0.5) / 2.5066282731988805);
    EXPECT_EQ(norm_pdf(4.0, 1.0, 3.0), std::exp(-0.5) / (2.5066282731988805 * 3.0));
    EXPECT_EQ(norm_pdf(-2.0, 0.0, 1.0), norm_pdf(2.0, 0.0, 1.0));
}

TEST(NormInvTest, OutsideTheOpenUnitIntervalReturnsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double p : {0.0, 1.0, -0.5, 1.5, -inf, inf, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(norm_inv(p), 0.0) << "p " << p;
}

TEST(NormInvTest, MedianIsZero) { EXPECT_EQ(norm_inv(0.5), 0.0); }

TEST(NormInvTest, QuantilesInEachRegion) {
    struct Case {
        double p;
        double quantile; // the exact quantile of p, rounded
    };
    const Case cases[] = {
        {1e-300, -37.047096299361199},             // far lower tail
        {1e-10, -6.3613409024040562},              // lower tail
        {0.01, -2.3263478740408411},               // lower tail
        {0.15865525393145705, -1.0},               // central
        {0.975, 1.9599639845400539},               // central
        {0.99, 2.3263478740408411},                // upper tail
    };
    for (const Case& c : cases) EXPECT_NEAR(norm_inv(c.p), c.quantile, 1e-15 * std::fabs(c.quantile)) << "p " << c.p;
}

TEST(NormInvTest, InvertsTheDistributionFunction) {
    for (double p : {0.001, 0.02, 0.3, 0.5001, 0.8, 0.97, 0.999})
        EXPECT_NEAR(norm_cdf(norm_inv(p), 0.0, 1.0), p, 4e-16) << "p " << p;
}

// p_low and p_high themselves belong to the central region; there both formulas
// happen to refine to the same double, so their neighbours decide. The comment
// on each case gives what the other formula would have returned.
TEST(NormInvTest, BreakPointsChooseTheFormula) {
    struct Case {
        const char* region;
        double p;
        double expected;
    };
    const Case cases[] = {
        {"lower tail, 8 below p_low", doubles_away(P_LOW, 8, 0.0), -1.9729610513118854},   // central: ...856
        {"central at p_low", P_LOW, -1.9729610513118852},                                  // tail: the same
        {"central, 3 above p_low", doubles_away(P_LOW, 3, 1.0), -1.9729610513118849},      // tail: ...847
        {"central, 1 below p_high", doubles_away(P_HIGH, 1, 0.0), 1.9729610513118838},     // tail: ...836
        {"central at p_high", P_HIGH, 1.9729610513118856},                                 // tail: the same
        {"upper tail, 1 above p_high", doubles_away(P_HIGH, 1, 1.0), 1.9729610513118878}, // central: ...876
    };
    EXPECT_EQ(P_HIGH, 0.97575);
    for (const Case& c : cases) EXPECT_EQ(norm_inv(c.p), c.expected) << c.region;
}

} // namespace
