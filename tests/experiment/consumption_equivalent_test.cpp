// The consumption equivalents on economies whose answer is known on paper: a life
// of constant consumption against another; a re-optimised value planted as the
// upper envelope of a few policies' lines, whose root is known.
#include "experiment/consumption_equivalent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "experiment/reoptimised_cev.h"
#include "solver/payoffs.h"

namespace {

const float RISK_AVERSIONS[] = {0.5f, 1.0f, 1.5f, 3.0f};

// D periods (discounted) of consumption c each, a taste term T: U = D*u(c).
ValueParts constant_life(double c, double periods, double taste, const CrraUtility& u) {
    return {periods * crra_utility(c, u), periods, taste, 0.0};
}

// Consuming c' instead of c at every date and state is worth c'/c - 1 of consumption,
// whatever the taste shocks add, at every risk aversion: to the precision the utility
// itself carries, (c^(1 - sigma) - 1)/(1 - sigma) holding its consumption part
// c^(1 - sigma) beside a constant 1 (at sigma = 3 and c = 40000, 6e-10 beside 1).
TEST(ConsumptionEquivalent, AConstantLifeAgainstAnotherIsTheRatioOfConsumption) {
    for (float sigma : RISK_AVERSIONS) {
        const CrraUtility u = crra_utility_of(sigma);
        const double precision = 16.0 * 2.2e-16 / std::fmin(1.0, std::pow(40000.0, u.exponent));
        for (const double ratio : {0.9, 1.0, 1.03, 1.5}) {
            const ValueParts base = constant_life(40000.0, 5.08, 0.07, u);
            const ValueParts reform = constant_life(40000.0 * ratio, 5.08, 0.07, u);
            const double own = held_value(base, 1.0, u), target = held_value(reform, 1.0, u);
            EXPECT_NEAR(held_value(base, ratio, u), target, 1e-12 * std::fabs(target)) << sigma;
            EXPECT_NEAR(scale_on_line(base, 1.0, own, target, u) - 1.0, ratio - 1.0, precision) << "sigma " << sigma;
        }
    }
}

// The reform's value exactly the baseline's: the scale the line is drawn at, bit for bit.
TEST(ConsumptionEquivalent, TheBaselinesOwnValueIsNoChangeExactly) {
    for (float sigma : RISK_AVERSIONS) {
        const CrraUtility u = crra_utility_of(sigma);
        const ValueParts base = constant_life(40000.0, 5.08, 0.07, u);
        EXPECT_EQ(scale_on_line(base, 1.0, 10.125, 10.125, u), 1.0);
        EXPECT_EQ(scale_on_line(base, 1.25, 10.125, 10.125, u), 1.25);
    }
}

// A value no scale gives (above what infinite consumption is worth when sigma > 1):
// no number, rather than a number that means nothing.
TEST(ConsumptionEquivalent, AValueNoScaleReachesHasNoEquivalent) {
    const CrraUtility u = crra_utility_of(1.5f);
    const ValueParts base = constant_life(40000.0, 5.0, 0.0, u); // at most 5*2 = 10 utils
    EXPECT_TRUE(std::isnan(scale_on_line(base, 1.0, held_value(base, 1.0, u), 10.5, u)));
}

// A planted re-optimised value: the upper envelope of policies' lines A*x + B in x.
struct PlantedEnvelope {
    CrraUtility u;
    std::vector<double> slope, intercept;
    // The best policy at scale s.
    int best(double s) const {
        const double x = line_coordinate(s, u);
        int b = 0;
        for (std::size_t p = 1; p < slope.size(); ++p)
            if (slope[p] * x + intercept[p] > slope[b] * x + intercept[b]) b = static_cast<int>(p);
        return b;
    }
    double value(double s) const {
        const int b = best(s);
        return slope[b] * line_coordinate(s, u) + intercept[b];
    }
    // Parts whose line is policy b's: D = 1, U from the slope, T from the intercept.
    ValueParts parts(int b) const {
        if (u.logarithmic) return {intercept[b], slope[b], 0.0, 0.0};
        return {slope[b] - 1.0 / u.exponent, 1.0, intercept[b] + 1.0 / u.exponent, 0.0};
    }
    // The re-solve at s as its one group sees it: the value and the best policy's slope.
    RescaledPoint at(double s) const { return {s, {value(s)}, {line_slope(parts(best(s)), u)}, 0.0}; }
};

// Lines tangent to a curve convex in x, so that every one is best somewhere near s = 1.
PlantedEnvelope planted(float sigma, std::mt19937_64& rng) {
    PlantedEnvelope e{crra_utility_of(sigma), {}, {}};
    std::uniform_real_distribution<double> at(0.7, 1.6), bend(0.0, 0.4);
    const double c = bend(rng);
    for (int p = 0; p < 6; ++p) {
        // Tangent at x0 of V(x) = a*x + c*(x - 1)^2 + 10, a < 0 when sigma > 1 so V rises with s.
        const double x0 = line_coordinate(at(rng), e.u);
        const double a = sigma > 1.0f ? -2.0 : 2.0;
        const double v = a * x0 + c * (x0 - 1.0) * (x0 - 1.0) + 10.0, dv = a + 2.0 * c * (x0 - 1.0);
        e.slope.push_back(dv);
        e.intercept.push_back(v - dv * x0);
    }
    return e;
}

// Over random envelopes: the bracket found holds the planted root, is within the
// tolerance, and lies below the allocations-held scale (the baseline policy's line).
TEST(ReoptimisedCev, TheBracketHoldsThePlantedRootAndNeverPassesTheHeldOne) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> roots(0.8, 1.4);
    for (float sigma : RISK_AVERSIONS)
        for (int trial = 0; trial < 20; ++trial) {
            const PlantedEnvelope e = planted(sigma, rng);
            const double root = roots(rng), target = e.value(root);
            std::vector<RescaledPoint> pool = {e.at(1.0)};
            int solves = 0;
            const std::vector<ScaleBracket> found = reoptimised_brackets(
                {target}, pool, 1e-9, e.u, [&](double s) { ++solves; return e.at(s); }, 200);
            ASSERT_EQ(found.size(), 1u);
            const ScaleBracket& b = found[0];
            EXPECT_TRUE(b.within_tolerance) << "seed " << seed << " sigma " << sigma;
            EXPECT_LE(b.low, root * (1.0 + 1e-12)) << "seed " << seed << " sigma " << sigma;
            EXPECT_GE(b.high, root * (1.0 - 1e-12)) << "seed " << seed << " sigma " << sigma;
            EXPECT_LE(b.high - b.low, 1e-9);
            const double held = scale_on_line(e.parts(e.best(1.0)), 1.0, e.value(1.0), target, e.u);
            EXPECT_LE(b.low, held * (1.0 + 1e-12)) << "re-optimising can only help: seed " << seed;
            EXPECT_LT(solves, 200);
        }
}

// The baseline's own value needs no re-solve and is the baseline's scale exactly;
// an empty group has no equivalent.
TEST(ReoptimisedCev, TheBaselinesValueIsItsOwnScaleAndAnEmptyGroupNone) {
    std::mt19937_64 rng(7);
    const PlantedEnvelope e = planted(1.5f, rng);
    RescaledPoint baseline = e.at(1.0);
    // Two groups: one, and an empty one (its mean value no number).
    baseline.value.push_back(std::numeric_limits<double>::quiet_NaN());
    baseline.slope.push_back(std::numeric_limits<double>::quiet_NaN());
    std::vector<RescaledPoint> pool = {baseline};
    const std::vector<double> targets = {e.value(1.0), std::numeric_limits<double>::quiet_NaN()};
    int solves = 0;
    const std::vector<ScaleBracket> found =
        reoptimised_brackets(targets, pool, 1e-9, e.u, [&](double s) { ++solves; return e.at(s); }, 200);
    EXPECT_EQ(solves, 0);
    EXPECT_EQ(found[0].low, 1.0);
    EXPECT_EQ(found[0].high, 1.0);
    EXPECT_TRUE(std::isnan(found[1].low) && std::isnan(found[1].high));
}

// Two solved scales either side of the target (log utility, x = log s), convex between
// them: the chord's root bounds it below, the tangents' above. The tolerance is a
// share of the first point's scale, the baseline's own: here 0.5, not 1.
TEST(ReoptimisedCev, TheToleranceIsAShareOfTheBaselinesOwnScale) {
    const CrraUtility u = crra_utility_of(1.0f);
    const std::vector<SolvedPoint> points = {{0.5, 0.0, 1.0}, {0.5 * std::exp(2e-6), 3e-6, 2.0}};
    const double low = 0.5 * std::exp(2e-6 / 3.0), high = 0.5 * std::exp(1e-6); // 1.67e-7 apart
    for (const auto& [tolerance, within] : {std::pair{2.5e-7, false}, std::pair{4e-7, true}}) {
        const ScaleBracket b = certified_bracket(points, 1e-6, tolerance, u);
        EXPECT_NEAR(b.low, low, 1e-15) << tolerance;
        EXPECT_NEAR(b.high, high, 1e-15) << tolerance;
        EXPECT_EQ(b.within_tolerance, within) << tolerance;
    }
}

} // namespace
