// The accelerated update at the edge of its drop tolerance, which is relative: a
// difference column whose part orthogonal to the newer one is at most
// ANDERSON_DROP_TOLERANCE times its own length is left out, at any scale of the residuals.
#include "model/run/anderson_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/run/equilibrium_step.h"

namespace {

// Unit tolerances: the scaled residuals are the price differences themselves.
const PriceTolerances UNIT{1.0, 1.0, 1.0};

bool bits_equal(const Prices& a, const Prices& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

IterationRecord point(const Prices& prices, const Prices& residual) {
    const Prices updated{prices.wage + residual.wage, prices.interest_rate + residual.interest_rate,
                         prices.tax_rate + residual.tax_rate};
    return {1, prices, updated, {}, false, 0.5, PricesFrom::damped};
}

// Three iterations whose residuals are f0 = (s, y, s), f1 = (2s, 2y, s), f2 = (3s, 2y, s):
// the newer column f2 - f1 = (s, 0, 0), the older f1 - f0 = (s, y, 0), whose part
// orthogonal to the newer is (0, y, 0), y/s of its length. The wages and tax rates in
// force are dyadic and the interest rates 0, so that every residual is exact.
std::vector<IterationRecord> columns_at(double s, double y) {
    return {point({16384.0, 0.0, 0.25}, {s, y, s}), point({16400.0, 0.0, 0.375}, {2 * s, 2 * y, s}),
            point({16448.0, 0.0, 0.4375}, {3 * s, 2 * y, s})};
}

// xbar + 1/2 (ubar - xbar), where xbar = x2 - g1 (x2 - x1) - g0 (x1 - x0) and ubar likewise.
Prices mixed(const std::vector<IterationRecord>& it, double g1, double g0) {
    const auto bar = [&](double x0, double x1, double x2) { return (x2 - g1 * (x2 - x1)) - g0 * (x1 - x0); };
    const Prices x{bar(it[0].prices.wage, it[1].prices.wage, it[2].prices.wage),
                   bar(it[0].prices.interest_rate, it[1].prices.interest_rate, it[2].prices.interest_rate),
                   bar(it[0].prices.tax_rate, it[1].prices.tax_rate, it[2].prices.tax_rate)};
    const Prices u{bar(it[0].updated.wage, it[1].updated.wage, it[2].updated.wage),
                   bar(it[0].updated.interest_rate, it[1].updated.interest_rate, it[2].updated.interest_rate),
                   bar(it[0].updated.tax_rate, it[1].updated.tax_rate, it[2].updated.tax_rate)};
    return damped_step(x, u, 0.5);
}

TEST(AndersonStep, TheDropToleranceIsRelativeToTheColumnsLength) {
    // f2 = 1*(s, 0, 0) + 2*(s, y, 0) + (0, 0, s): kept, the older column has
    // coefficient 2 and the newer 1; left out, the newer alone fits f2's wage, 3.
    for (const double s : {1024.0, 1.0 / 1024.0}) {
        const double at = ANDERSON_DROP_TOLERANCE * s; // the length of (s, y, 0) is s to the last bit
        ASSERT_EQ(std::sqrt(s * s + at * at), s);
        struct Case {
            const char* what;
            double y;
            bool kept;
        };
        const Case cases[] = {
            {"at the tolerance", at, false},
            {"a double above it", std::nextafter(at, 1.0), true},
            {"a double below it", std::nextafter(at, 0.0), false},
            {"ten times it", 10 * at, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(s));
            const std::vector<IterationRecord> it = columns_at(s, c.y);
            const Prices accelerated = anderson_prices(it, 0.5, UNIT);
            EXPECT_TRUE(bits_equal(accelerated, c.kept ? mixed(it, 1.0, 2.0) : mixed(it, 3.0, 0.0)))
                << accelerated.wage << " " << accelerated.interest_rate << " " << accelerated.tax_rate;
            // Left out, the update is the one of the two newer iterations alone.
            const std::vector<IterationRecord> newer(it.begin() + 1, it.end());
            EXPECT_EQ(bits_equal(accelerated, anderson_prices(newer, 0.5, UNIT)), !c.kept);
        }
    }
}

// The same columns in the calibrated units: each difference is divided by its
// price's tolerance before the tolerance is applied.
TEST(AndersonStep, TheColumnsAreJudgedInScaledUnits) {
    const PriceTolerances tolerances{64.0, 1.0, 1.0};
    const double s = 1.0, at = ANDERSON_DROP_TOLERANCE * s;
    for (const bool above : {false, true}) {
        // The wage differences 64 times those of the unit case: the same scaled columns.
        const double y = above ? std::nextafter(at, 1.0) : at;
        std::vector<IterationRecord> scaled = columns_at(s, y);
        for (IterationRecord& r : scaled) r.updated.wage = r.prices.wage + 64.0 * (r.updated.wage - r.prices.wage);
        const std::vector<IterationRecord> newer(scaled.begin() + 1, scaled.end());
        EXPECT_EQ(bits_equal(anderson_prices(scaled, 0.5, tolerances), anderson_prices(newer, 0.5, tolerances)), !above)
            << (above ? "above" : "at");
    }
}

} // namespace
