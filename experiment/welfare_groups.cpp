/*
 * Splits one generation into overlapping groups of person indices and averages per-person results
 * over them. welfare_groups builds the index lists from the traits alone, ranking people through
 * quantiles where a grouping is by amount. The group_mean overloads then read values by those
 * indices, so their input must be in the same person order as the traits.
 */
#include "experiment/welfare_groups.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "model/constants.h"

namespace {

// Groups 1..count of the people ranked by key (ties by position).
std::vector<WelfareGroup> quantiles(const std::string& kind, int count, std::size_t people,
                                    const std::function<double(std::size_t)>& key) {
    std::vector<int> order(people);
    std::iota(order.begin(), order.end(), 0);
    // Keys must not be NaN, since the comparison would then give no valid ordering.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    std::vector<WelfareGroup> groups(count);
    for (int q = 0; q < count; ++q) groups[q] = {kind, std::to_string(q + 1), {}};
    // Integer division cuts the ranks evenly: 10 people in 3 groups put ranks 0-3, 4-6 and 7-9
    // together. With fewer people than groups some stay empty.
    for (std::size_t rank = 0; rank < people; ++rank)
        groups[rank * count / people].members.push_back(order[rank]);
    // Members were added in key order; sorting restores the ascending order the header promises.
    for (WelfareGroup& g : groups) std::sort(g.members.begin(), g.members.end());
    return groups;
}

} // namespace

// The result has 18 groups in a fixed order, empty ones included, so positions do not depend on
// the data.
std::vector<WelfareGroup> welfare_groups(const std::vector<PersonTraits>& traits) {
    const std::size_t n = traits.size();
    std::vector<WelfareGroup> groups;
    WelfareGroup everyone{"everyone", "all", std::vector<int>(n)};
    std::iota(everyone.members.begin(), everyone.members.end(), 0);
    groups.push_back(everyone);
    const char* const schools[] = {"no college", "college", "elite"};
    static_assert(NO_COLLEGE == 0 && COLLEGE == 1 && ELITE == 2, "the labels follow the codes");
    for (int edu = 0; edu < 3; ++edu) {
        WelfareGroup g{"education", schools[edu], {}};
        for (std::size_t i = 0; i < n; ++i)
            if (traits[i].education == edu) g.members.push_back(static_cast<int>(i));
        groups.push_back(g);
    }
    for (WelfareGroup& g : quantiles("initial_wealth_quintile", 5, n, [&](std::size_t i) { return traits[i].initial_wealth; }))
        groups.push_back(g);
    const char* const abilities[] = {"employee_ability_tercile", "non_incorp_ability_tercile", "incorp_ability_tercile"};
    for (int a = 0; a < 3; ++a)
        for (WelfareGroup& g : quantiles(abilities[a], 3, n, [&](std::size_t i) { return traits[i].ability[a]; }))
            groups.push_back(g);
    return groups;
}

// An empty group divides 0.0 by zero and yields NaN, which certified_bracket accepts as a target
// without a root.
double group_mean(const std::vector<double>& values, const std::vector<int>& members) {
    double sum = 0.0;
    for (int i : members) sum += values[i];
    return sum / static_cast<double>(members.size());
}

// Averaging is linear, so the mean parts still add up to the mean schooling value, to rounding.
ValueParts group_mean(const std::vector<ValueParts>& parts, const std::vector<int>& members) {
    ValueParts sum;
    for (int i : members) {
        sum.utility += parts[i].utility;
        sum.periods += parts[i].periods;
        sum.taste += parts[i].taste;
        sum.constant += parts[i].constant;
    }
    const double n = static_cast<double>(members.size());
    return {sum.utility / n, sum.periods / n, sum.taste / n, sum.constant / n};
}
