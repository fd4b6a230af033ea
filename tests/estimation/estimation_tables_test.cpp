// estimates.csv's at_bound column at the edges of its band: a thousandth of the
// bounds' width from a bound is at it, a little more is not; the two best local
// searches of several, whatever their order; the profile points below the estimate
// are fits (a penalty set below the estimate's objective does not count).
#include "estimation/estimation_outputs.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Relies on at_bound being the last column: the text after the final comma is the answer. Row 0 is
// the header, so the first parameter is row 1, reached after two reads.
std::string at_bound_of(const std::string& table, int row) {
    std::stringstream in(table);
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    return line.substr(line.rfind(',') + 1);
}

TEST(EstimatesTable, AtABoundWithinAThousandthOfTheWidth) {
    EstimationSettings settings;
    // The band is 1.024 wide here. The value 1.024 itself must still read as lower, so the
    // comparison includes its edge, while 1.536 must not.
    const double near = 1e-3 * 1024.0;
    const struct {
        double value;
        const char* at_bound;
    } cases[] = {{0.0, "lower"}, {near, "lower"}, {1.5 * near, "no"}, {512.0, "no"}, {1024.0 - 1.5 * near, "no"},
                 {1024.0 - 0.5 * near, "upper"}, {1024.0, "upper"}};
    EstimationResult result;
    // Bounds and value are pushed together because parameter j is matched to its value by position
    // alone; case j then lands on table row j + 1.
    for (const auto& c : cases) {
        settings.free.push_back({"x", nullptr, 1.0, 0.0, 1024.0});
        result.estimate.used.push_back(c.value);
    }
    const std::string table = estimates_csv(settings, result);
    for (std::size_t j = 0; j < std::size(cases); ++j)
        EXPECT_EQ(at_bound_of(table, static_cast<int>(j) + 1), cases[j].at_bound) << cases[j].value;
}

SearchResult search(const std::string& phase, bool found, double objective, std::vector<double> used) {
    SearchResult r;
    r.phase = phase;
    r.found = found;
    r.best.objective = objective;
    r.best.used = std::move(used);
    return r;
}

TEST(EstimatesTable, TheTwoBestSearchesAreTheTwoLowestFound) {
    EstimationSettings settings;
    settings.free = {{"a", nullptr, 0.0, 0.0, 1.0}, {"b", nullptr, 0.0, 0.0, 4.0}};
    EstimationResult result;
    // The lowest objective, 0.5, belongs to a search that found nothing and must be passed over.
    // That leaves 2.0 and 3.0, at positions 1 and 3 counted from 0, with a gap of 1.0.
    result.searches = {search("local 1", true, 5.0, {0.5, 2.0}), search("local 2", true, 2.0, {0.25, 1.0}),
                       search("local 3", false, 0.5, {0.0, 0.0}), search("local 4", true, 3.0, {0.375, 3.0}),
                       search("local 5", true, 4.0, {0.0, 0.0})};
    const SearchSpread spread = search_spread(settings, result);
    EXPECT_EQ(spread.best, 1);
    EXPECT_EQ(spread.second, 3);
    EXPECT_EQ(spread.objective_gap, 1.0);
    EXPECT_EQ(spread.distance, 0.5); // b: 2 of 4 apart, a: 0.125 of 1
    // The index of the parameter that sets the distance: b, at 0.5 of its width.
    EXPECT_EQ(spread.farthest, 1);
}

EvaluationRecord profile_record(const char* phase, const char* status, double objective) {
    EvaluationRecord r;
    r.phase = phase;
    r.status = status;
    r.objective = objective;
    return r;
}

TEST(EstimatesTable, OnlyFitsCountAsProfilePointsBelowTheEstimate) {
    EstimationSettings settings;
    settings.free = {{"a", nullptr, 0.0, 0.0, 1.0}};
    EstimationResult result;
    result.estimate = profile_record("local 1", FIT, 5.0);
    // Against the estimate's 5.0, the fits at 4.0 and 3.0 count as below, whichever phase they
    // come from. The unsettled 1.0 is left out, and 6.0 is above.
    for (const EvaluationRecord& r : {profile_record("profile", FIT, 4.0), profile_record("profile", NOT_SETTLED, 1.0),
                                      profile_record("jacobian", FIT, 3.0), profile_record("profile", FIT, 6.0)})
        result.profiles.push_back({0, 1, 0.01, r});
    std::map<std::string, std::string> summary;
    std::stringstream table(summary_csv(settings, result, 9));
    // Splitting at the first comma keeps a value that contains commas whole.
    for (std::string line; std::getline(table, line);) summary[line.substr(0, line.find(','))] = line.substr(line.find(',') + 1);
    // This count goes by phase and not by status, so the unsettled point is in it and the jacobian
    // point is not.
    EXPECT_EQ(summary["profile_evaluations"], "3");
    EXPECT_EQ(summary["profile_points_below_estimate"], "2");
}

} // namespace
