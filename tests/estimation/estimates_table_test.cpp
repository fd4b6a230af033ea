// estimates.csv's at_bound column at the edges of its band: a thousandth of the
// bounds' width from a bound is at it, a little more is not.
#include "estimation/estimation_outputs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string at_bound_of(const std::string& table, int row) {
    std::stringstream in(table);
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    return line.substr(line.rfind(',') + 1);
}

TEST(EstimatesTable, AtABoundWithinAThousandthOfTheWidth) {
    EstimationSettings settings;
    const double near = 1e-3 * 1024.0;
    const struct {
        double value;
        const char* at_bound;
    } cases[] = {{0.0, "lower"}, {near, "lower"}, {1.5 * near, "no"}, {512.0, "no"}, {1024.0 - 1.5 * near, "no"},
                 {1024.0 - 0.5 * near, "upper"}, {1024.0, "upper"}};
    EstimationResult result;
    for (const auto& c : cases) {
        settings.free.push_back({"x", nullptr, 1.0, 0.0, 1024.0});
        result.estimate.used.push_back(c.value);
    }
    const std::string table = estimates_csv(settings, result);
    for (std::size_t j = 0; j < std::size(cases); ++j)
        EXPECT_EQ(at_bound_of(table, static_cast<int>(j) + 1), cases[j].at_bound) << cases[j].value;
}

} // namespace
