// Statistics helpers. The two array statistics round to float twice, so
// their cases are chosen where a single rounding would give another float.
#include "report/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace statistics;

TEST(OlsCoefficientTest, ExactLine) {
    const double x[] = {1, 2, 3};
    const double y[] = {2, 4, 6};
    EXPECT_EQ(olsCoefficient(x, y, 3), 2.0f);
}

TEST(OlsCoefficientTest, OnlyTheFirstNElementsCount) {
    const double x[] = {1, 2, 3, 100};
    const double y[] = {-1, -3, -5, 1000};
    EXPECT_EQ(olsCoefficient(x, y, 3), -2.0f);
}

TEST(OlsCoefficientTest, RoundsTheNumeratorBeforeDividing) {
    const double x[] = {1, 2, 3};
    const double y[] = {0.1, 0.1, 0.4};
    // N*Sxy - Sx*Sy = 0.90000000000000036 in double; as a float it is 0.899999976.
    EXPECT_EQ(olsCoefficient(x, y, 3), 0.149999991f);
    EXPECT_NE(olsCoefficient(x, y, 3), 0.150000006f); // the slope rounded only once
}

TEST(OlsCoefficientTest, DegenerateInputsGiveIeeeResults) {
    const double x[] = {2, 2, 2};
    const double y[] = {1, 2, 3};
    EXPECT_TRUE(std::isnan(olsCoefficient(x, y, 0)));
    EXPECT_TRUE(std::isnan(olsCoefficient(x, y, 3))); // a regressor with no spread: 0/0
}

TEST(CorrelationCoefficientTest, RoundsTheNumeratorBeforeDividing) {
    const double x[] = {1, 2, 3};
    const double y[] = {0.1, 0.1, 0.2};
    EXPECT_EQ(correlationCoefficient(x, y, 3), 0.866025448f);
    EXPECT_NE(correlationCoefficient(x, y, 3), 0.866025388f); // the quotient rounded only once
}

TEST(CorrelationCoefficientTest, PerfectLinesAndEmptyInput) {
    const double x[] = {1, 2, 3, 4};
    const double up[] = {3, 5, 7, 9};
    const double down[] = {8, 6, 4, 2};
    EXPECT_EQ(correlationCoefficient(x, up, 4), 1.0f);
    EXPECT_EQ(correlationCoefficient(x, down, 4), -1.0f);
    EXPECT_TRUE(std::isnan(correlationCoefficient(x, up, 0)));
}

TEST(CorrelationCoefficientTest, AgreesWithPearsonToSinglePrecision) {
    const std::vector<double> x = {0.3, 1.7, 2.2, 4.9, 5.1, 7.75};
    const std::vector<double> y = {1.0, 0.4, 2.9, 3.3, 6.0, 5.2};
    EXPECT_FLOAT_EQ(correlationCoefficient(x.data(), y.data(), 6), static_cast<float>(pearsoncoeff(x, y)));
}

TEST(VectorStatisticsTest, SumMeanAndSquares) {
    const std::vector<double> v = {1.5, -2.0, 4.0, 0.25};
    EXPECT_EQ(sum(v), 3.75);
    EXPECT_EQ(mean(v), 0.9375);
    EXPECT_EQ(sqsum(v), 2.25 + 4.0 + 16.0 + 0.0625);
    EXPECT_EQ(sum({}), 0.0);
    EXPECT_TRUE(std::isnan(mean({})));
}

TEST(VectorStatisticsTest, SumRunsInIndexOrder) {
    // Left to right 1e16 + 1 + 1 loses both ones; any other order keeps one or two.
    EXPECT_EQ(sum({1e16, 1.0, 1.0}), 1e16);
    EXPECT_EQ(sum({1.0, 1.0, 1e16}), 1e16 + 2.0);
}

TEST(VectorStatisticsTest, PopulationStandardDeviation) {
    EXPECT_DOUBLE_EQ(stdev({1, 2, 3, 4}), std::sqrt(1.25)); // divisor 4, not 3
    EXPECT_EQ(stdev({5, 5, 5}), 0.0);
    EXPECT_TRUE(std::isnan(stdev({})));
}

TEST(VectorStatisticsTest, ElementWiseOperators) {
    const std::vector<double> v = {1.0, 2.5, -3.0};
    EXPECT_EQ(v - 0.5, (std::vector<double>{0.5, 2.0, -3.5}));
    EXPECT_EQ(v, (std::vector<double>{1.0, 2.5, -3.0})); // the caller's vector is untouched

    const std::vector<double> longer = {2.0, 4.0, 10.0, 99.0};
    EXPECT_EQ(v * longer, (std::vector<double>{2.0, 10.0, -30.0})); // length of the first operand
    EXPECT_TRUE((std::vector<double>{} * longer).empty());
}

TEST(PearsonTest, PerfectAndKnownCorrelations) {
    const std::vector<double> x = {1, 2, 3, 4, 5};
    EXPECT_NEAR(pearsoncoeff(x, x), 1.0, 1e-15);
    EXPECT_NEAR(pearsoncoeff(x, {10, 8, 6, 4, 2}), -1.0, 1e-15);
    // Deviations -2..2 against 0, -1, 1, 0, 0: covariance 1/5, deviations sqrt(2) and sqrt(2/5).
    EXPECT_NEAR(pearsoncoeff(x, {3, 2, 4, 3, 3}), 1.0 / (5.0 * std::sqrt(2.0) * std::sqrt(0.4)), 1e-15);
}

} // namespace
