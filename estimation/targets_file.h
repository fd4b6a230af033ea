// The targets file: CSV with the header moment,value,standard_error, one row per
// targeted moment (named as in moments.csv), the standard error empty where the
// data give none.
#pragma once

#include <string>
#include <vector>

#include "estimation/estimation_file.h"

// Sets targets (their weights not yet known: NaN) and text, the file's bytes.
// Empty when the file holds; otherwise one line "PATH:LINE: field: what is wrong".
std::string read_targets_file(const std::string& path, std::vector<Target>& targets, std::string& text);
