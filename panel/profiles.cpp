/*
 * Summarises the panel rows by generation and period, and once more over each whole generation. A
 * single pass of for_each_panel_row adds each row to two groups, and summary then turns a group
 * into a ProfileRow. Groups keep their values in row order because the totals depend on it;
 * sorting is done on copies.
 */
#include "panel/profiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "report/moment_rules.h"

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Asked before sorting, because a NaN compares false with every number and so breaks the ordering
// std::sort relies on.
bool any_not_a_number(const std::vector<double>& values) {
    return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

// Floating-point addition rounds at each step, so another order could change the last bits of the
// total.
double sum_in_order(const std::vector<double>& values) {
    double total = 0.0;
    for (double v : values) total += v;
    return total;
}

// Takes its argument by value, so the caller's vector keeps its row order.
std::vector<double> sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// The rows of one group, in row order.
struct Group {
    int generation = 0;
    int period = NOT_APPLICABLE;
    std::vector<double> capital, income, consumption;
    long careers[5] = {}; // school, worker, pension, unincorporated, incorporated
    long educations[3] = {};

    void add(const PanelRow& row) {
        capital.push_back(row.capital);
        income.push_back(row.income);
        consumption.push_back(row.consumption);
        ++careers[career_column(row)];
        // The education code is used directly as an index and must lie between 0 and 2.
        ++educations[row.education];
    }
    static int career_column(const PanelRow& row) {
        if (row.career < 0) return 0;
        if (row.career == WORKER) return row.period < RETIRE_AGE ? 1 : 2; // RETIRE shares the worker's code
        return row.career == NON_INCORP ? 3 : 4;
    }
};

// Converted before dividing, since a division of longs would give 0 for any part below the count.
double share(long part, long count) { return static_cast<double>(part) / static_cast<double>(count); }

// Needs a group with at least one row, because the percentiles and top shares read at least one
// value.
ProfileRow summary(const Group& g) {
    ProfileRow row{};
    row.generation = g.generation;
    row.period = g.period;
    row.count = static_cast<long>(g.capital.size());
    row.capital = distribution(g.capital);
    row.income = distribution(g.income);
    row.consumption = distribution(g.consumption);
    row.share_school = share(g.careers[0], row.count);
    row.share_worker = share(g.careers[1], row.count);
    row.share_pension = share(g.careers[2], row.count);
    row.share_non_incorp = share(g.careers[3], row.count);
    row.share_incorp = share(g.careers[4], row.count);
    row.share_no_college = share(g.educations[NO_COLLEGE], row.count);
    row.share_college = share(g.educations[COLLEGE], row.count);
    row.share_elite = share(g.educations[ELITE], row.count);
    row.wealth_gini = gini(g.capital);
    row.wealth_top1_share = top_share(g.capital, 1);
    row.wealth_top10_share = top_share(g.capital, 10);
    return row;
}

} // namespace

double nearest_rank_percentile(const std::vector<double>& sorted_values, int p) {
    const long n = static_cast<long>(sorted_values.size());
    // Adding 99 makes the integer division round up: for p = 25 and n = 7, (175 + 99) / 100 is 2,
    // so the second smallest value is returned.
    const long rank = std::max(1L, (p * n + 99) / 100);
    return sorted_values[rank - 1];
}

Distribution distribution(const std::vector<double>& values) {
    Distribution d{};
    d.mean = sum_in_order(values) / static_cast<double>(values.size());
    // The mean needs no such branch, as a NaN carries through the sum.
    if (any_not_a_number(values)) {
        for (double& p : d.percentile) p = NOT_A_NUMBER;
        return d;
    }
    const std::vector<double> ascending = sorted(values);
    for (int i = 0; i < PERCENTILES; ++i) d.percentile[i] = nearest_rank_percentile(ascending, PERCENTILE_POINTS[i]);
    return d;
}

double gini(const std::vector<double>& values) { return gini_coefficient({values, sum_in_order(values)}); }

double top_share(const std::vector<double>& values, int percent) {
    const long n = static_cast<long>(values.size());
    // The same rounding up: 1 percent of 250 values is (250 + 99) / 100 = 3 values.
    const long top = std::max(1L, (percent * n + 99) / 100);
    const std::vector<double> y = sorted(values);
    double held = 0.0;
    for (long j = n - 1; j >= n - top; --j) held += y[j];
    return held / sum_in_order(values);
}

std::vector<ProfileRow> profiles(const RunPeople& people) {
    // Per generation: the groups of its periods, then the group of all its rows.
    std::vector<Group> by_period[2];
    // The period of these groups stays at NOT_APPLICABLE, which append_profile_line reads as all
    // ages.
    Group all[2];
    for (int g = 0; g < 2; ++g) {
        // Both generations get AGE groups, so a row's period can index them directly; periods
        // without rows stay empty and are skipped below.
        by_period[g].resize(AGE);
        for (int t = 0; t < AGE; ++t) {
            by_period[g][t].generation = g + 1;
            by_period[g][t].period = t;
        }
        all[g].generation = g + 1;
    }
    for_each_panel_row(people, [&](const PanelRow& row) {
        by_period[row.generation - 1][row.period].add(row);
        all[row.generation - 1].add(row);
    });
    std::vector<ProfileRow> rows;
    for (int g = 0; g < 2; ++g) {
        for (const Group& group : by_period[g])
            if (!group.capital.empty()) rows.push_back(summary(group));
        rows.push_back(summary(all[g]));
    }
    return rows;
}
