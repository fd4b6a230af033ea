// Moments that sum to one in every run: the education shares, the career shares and
// each row of the career transitions. A target list holding a whole group has a
// singular covariance over any number of runs, so optimal weights cannot be formed.
#pragma once

#include <string>
#include <vector>

// Each group's moments by index in the moment line.
const std::vector<std::vector<int>>& adding_up_groups();
// The moments of a group joined by ", ".
std::string group_text(const std::vector<int>& group);
