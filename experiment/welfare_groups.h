// The groups welfare is reported for, each generation by itself: everyone; the
// education chosen in the baseline; the quintile of wealth at the start (own plus
// family capital); the tercile of each of the three abilities. Every grouping
// comes from the baseline of the same seed offset, so a person is in the same
// groups whatever the reform. Quantiles are by rank, ties in the order of the
// simulation, so that the groups of one grouping are of equal size (within one).
#pragma once

#include <string>
#include <vector>

#include "experiment/economy.h"

struct WelfareGroup {
    std::string kind;  // "everyone", "education", "initial_wealth_quintile", "employee_ability_tercile", ...
    std::string label; // "all", "no college", "college", "elite", "1", "2", ...
    std::vector<int> members; // people of the generation, ascending
};

std::vector<WelfareGroup> welfare_groups(const std::vector<PersonTraits>& traits);

// The mean of values over members, summed in their order.
double group_mean(const std::vector<double>& values, const std::vector<int>& members);
ValueParts group_mean(const std::vector<ValueParts>& parts, const std::vector<int>& members);
