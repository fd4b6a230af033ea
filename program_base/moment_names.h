// The 28 moments by the names of their columns in moments.csv, in the order of
// the report's moment line.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& moment_names();
// The index of a moment's name in the moment line, or -1.
int moment_index(const std::string& name);
