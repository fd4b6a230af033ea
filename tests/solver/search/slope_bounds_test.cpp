// The one-pass slope bounds against the straightforward ones: every rise to a
// later index, each rounded as the bounds round it. The bound of an index is
// at least every rounded rise from it less two rounding errors (it is at least
// every real rise less one [exact:slope-bounds]), and where the
// continuation is concave, as the solved ones mostly are, exactly the steepest
// rounded rise.
#include "solver/search/slope_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/solver/search/kernel_checks.h"
#include "tests/solver/reference/literal_slope_bounds.h"
#include "tests/solver/search/search_inputs.h"

namespace {

SlopeValues values_of(const std::vector<double>& ev) {
    SlopeValues v;
    for (int j = 0; j < SLOPE_ROOM; ++j) v.x[j] = j < CAP && std::isfinite(ev[j]) ? ev[j] : -INFINITY;
    return v;
}

void expect_bounds(const std::vector<double>& ev, bool concave, const char* label) {
    const SlopeValues v = values_of(ev);
    double rise[CAP];
    steepest_rises(v, rise);
    const std::vector<double> x(v.x, v.x + CAP);
    const double largest = largest_entry(x);
    for (int j = 0; j < CAP; ++j) {
        if (v.x[j] == -INFINITY) {
            EXPECT_EQ(rise[j], -INFINITY) << label << " " << j;
            continue;
        }
        const double reference = literal_steepest_rise(x, j);
        if (reference == -INFINITY) {
            EXPECT_EQ(rise[j], -INFINITY) << label << " " << j;
            continue;
        }
        EXPECT_GE(rise[j], reference - 2.0 * rise_rounding_error(largest)) << label << " " << j;
        if (concave) {
            EXPECT_TRUE(same_bits(rise[j], reference)) << label << " " << j << ": " << rise[j] << " " << reference;
        }
    }
}

TEST(SlopeBounds, CoverEveryRiseAndAreExactWhereConcave) {
    for (const CrraUtility& utility : tested_utilities())
        for (double income : {2000.0, 25000.0, 90000.0})
            for (int periods : {1, 3, 8}) {
                std::vector<double> ev = solved_continuation(income, 0.217, periods, DEFAULT_DISCOUNT, utility);
                bool has_entry = false;
                for (double& e : ev) has_entry |= std::isfinite(e);
                if (!has_entry) continue;
                expect_bounds(ev, false, "solved");
            }
    std::vector<double> concave(CAP);
    for (int j = 0; j < CAP; ++j) concave[j] = -1e-6 * (j - 40.0) * (j - 40.0) + 3.0;
    expect_bounds(concave, true, "concave");

    // Rough shapes: bumps far from the index, never-winning entries in and
    // across whole windows, a single finite entry, steps at the edges.
    std::mt19937_64 rng(test_seed());
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<double> ev(CAP);
        const double scale = std::pow(10.0, 4.0 * unit(rng));
        for (int j = 0; j < CAP; ++j) ev[j] = scale * (unit(rng) + (trial % 2 ? 0.01 * j : 0.0));
        const int holes = trial % 5;
        for (int h = 0; h < holes; ++h) {
            const int at = static_cast<int>((unit(rng) + 1.0) * 0.5 * (CAP - 1)), length = 1 + trial % 13;
            for (int j = at; j < std::min(static_cast<int>(CAP), at + length); ++j) ev[j] = trial % 3 ? -INFINITY : NAN;
        }
        if (trial % 97 == 0) {
            for (double& e : ev) e = -INFINITY;
            ev[trial % CAP] = 1.0;
        }
        expect_bounds(ev, false, "random");
    }
}

} // namespace
