// The targets file: CSV with the header moment,value,standard_error, one row per
// targeted moment (named as in moments.csv), the standard error empty where the
// data give none.
#pragma once

#include <string>
#include <vector>

#include "estimation/estimation_file.h"

// The bounds that keep every term w (m - m^)^2 of the objective, and their sum
// over every moment, finite for moments as large as the largest target: a target
// within +-1e50, a standard error (other than 0) from 1e-100 to 1e100, so that
// its weight 1/se^2 is from 1e-200 to 1e200, and an explicit weight at most 1e200.
constexpr double LARGEST_TARGET = 1e50;
constexpr double SMALLEST_STANDARD_ERROR = 1e-100;
constexpr double LARGEST_STANDARD_ERROR = 1e100;
constexpr double LARGEST_WEIGHT = 1e200;

// Sets targets (their weights not yet known: NaN) and text, the file's bytes.
// Empty when the file holds; otherwise one line "PATH:LINE: field: what is wrong".
std::string read_targets_file(const std::string& path, std::vector<Target>& targets, std::string& text);
