// The statistics over the seed offsets: the mean, the standard deviation with divisor
// K - 1 (none for one offset), the range; a value that is no number makes all of them none.
#include "experiment/experiment_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(OverOffsets, MeanSampleDeviationAndRange) {
    const OverOffsets o = over_offsets({1.0, 2.0, 4.0, 5.0});
    EXPECT_EQ(o.mean, 3.0);
    EXPECT_DOUBLE_EQ(o.sd, std::sqrt(10.0 / 3.0));
    EXPECT_EQ(o.min, 1.0);
    EXPECT_EQ(o.max, 5.0);
    const OverOffsets one = over_offsets({-0.25});
    EXPECT_EQ(one.mean, -0.25);
    EXPECT_TRUE(std::isnan(one.sd));
    EXPECT_EQ(one.min, -0.25);
    EXPECT_EQ(one.max, -0.25);
    const OverOffsets none = over_offsets({1.0, std::numeric_limits<double>::quiet_NaN(), 3.0});
    EXPECT_TRUE(std::isnan(none.mean) && std::isnan(none.sd) && std::isnan(none.min) && std::isnan(none.max));
}

} // namespace
