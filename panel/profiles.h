// Life-cycle profiles of a run's people: per generation and age, and over all the
// ages of a generation, the distribution of capital, income and consumption, the
// career and education shares and the concentration of wealth (capital at the
// start of the period). Each statistic follows one written rule (docs/panel.md)
// over the panel's rows in their order, so that it can be computed again from the
// panel bit for bit.
#pragma once

#include <vector>

#include "panel/panel_rows.h"

constexpr int PERCENTILES = 5;
constexpr int PERCENTILE_POINTS[PERCENTILES] = {10, 25, 50, 75, 90};

struct Distribution {
    double mean;                     // the sum in row order over the count
    double percentile[PERCENTILES];  // the nearest-rank percentiles of PERCENTILE_POINTS
};

struct ProfileRow {
    int generation;
    int period; // NOT_APPLICABLE for all the ages of the generation together
    long count; // rows
    Distribution capital, income, consumption;
    // Shares of the rows by the career lived: at school, worker, on the pension,
    // unincorporated, incorporated; and by education.
    double share_school, share_worker, share_pension, share_non_incorp, share_incorp;
    double share_no_college, share_college, share_elite;
    double wealth_gini, wealth_top1_share, wealth_top10_share;
};

// The nearest-rank percentile p (in percent) of values sorted in ascending order:
// the value at rank ceil(p*n/100), at least rank 1.
double nearest_rank_percentile(const std::vector<double>& sorted, int p);

// The summary of a group's values in row order: the mean and the percentiles, all
// not a number when a value is not a number.
Distribution distribution(const std::vector<double>& values);

// The Gini coefficient of the income moment's rule, over values in row order that
// are numbers (capital always is): sorted ascending,
// ((n + 1) - 2*sum_j (n - j)*y_j / total)/n with the total summed in row order.
double gini(const std::vector<double>& values);

// The share of the total (summed in row order) held by the largest ceil(n*percent/100)
// values, at least one, summed from the largest down; values that are numbers.
double top_share(const std::vector<double>& values, int percent);

// Per generation, one row per period lived in period order, then the row of all its ages.
std::vector<ProfileRow> profiles(const RunPeople& people);
