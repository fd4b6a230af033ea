// The rules of the profiles' statistics on small samples, where the ranks and the
// counts of the top shares are easy to get wrong; the whole profiles of real runs are
// computed again from their panels in the plotting tool's tests.
#include "panel/profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

std::vector<double> one_to(int n) {
    std::vector<double> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 1.0);
    return values;
}

TEST(Profiles, NearestRankPercentiles) {
    const struct {
        int n, p;
        double expected; // of the values 1..n
    } cases[] = {
        {1, 10, 1},   {1, 90, 1},    // a single value is every percentile
        {4, 10, 1},   {4, 25, 1},   {4, 50, 2}, {4, 75, 3}, {4, 90, 4},
        {10, 10, 1},  {10, 25, 3},  {10, 50, 5}, {10, 90, 9},
        {6000, 10, 600}, {6000, 50, 3000}, {6000, 90, 5400},
        {6001, 50, 3001}, // ceil(3000.5)
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearest_rank_percentile(one_to(c.n), c.p), c.expected) << "n " << c.n << ", p " << c.p;
}

TEST(Profiles, MeanInRowOrderAndPercentilesOfTheSortedValues) {
    const Distribution d = distribution({4.0, 1.0, 3.0, 2.0});
    EXPECT_EQ(d.mean, 2.5);
    EXPECT_EQ(d.percentile[0], 1.0); // p10
    EXPECT_EQ(d.percentile[2], 2.0); // p50
    EXPECT_EQ(d.percentile[4], 4.0); // p90
    // The sum in row order, not another: 1e16 + 1 + 1 is 1e16 left to right.
    EXPECT_EQ(distribution({1e16, 1.0, 1.0}).mean, 1e16 / 3.0);
    // A value that is not a number: the mean is not a number, and so is every percentile.
    const Distribution with_nan = distribution({1.0, std::nan(""), 3.0});
    EXPECT_TRUE(std::isnan(with_nan.mean));
    for (double p : with_nan.percentile) EXPECT_TRUE(std::isnan(p));
}

TEST(Profiles, WealthGiniAndTopShares) {
    EXPECT_EQ(gini({4.0, 1.0, 3.0, 2.0}), 0.25);
    EXPECT_EQ(gini({5.0, 5.0, 5.0}), 0.0);
    // All wealth with one of 150: the top 1 % are ceil(1.5) = 2 people, the top 10 % 15.
    std::vector<double> one_rich(150, 0.0);
    one_rich[77] = 1000.0;
    EXPECT_EQ(top_share(one_rich, 1), 1.0);
    // 1..150: the top 2 hold 149 + 150, the top 15 hold 136..150.
    const std::vector<double> ladder = one_to(150);
    EXPECT_EQ(top_share(ladder, 1), 299.0 / 11325.0);
    EXPECT_EQ(top_share(ladder, 10), 2145.0 / 11325.0);
    // Fewer than 100 people: the top 1 % is still one person.
    EXPECT_EQ(top_share({1.0, 3.0}, 1), 0.75);
    // Debts count: the share of a total smaller than the top's wealth is above 1.
    EXPECT_EQ(top_share({-2.0, 1.0, 3.0}, 1), 1.5);
}

} // namespace
