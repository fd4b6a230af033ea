/*
 * Reduces the simulated people to the moments of a run: shares and mean incomes by group, career
 * moves, business ages and spells, the link between generations, welfare and the Gini coefficient.
 * Most functions walk over gen1 and tally by education or career code, which doubles as the index
 * into small tables. The functions keep no state and can be called in any order. A mean over a
 * group without members is 0 / 0, so it comes out as NaN rather than 0.
 */
#include "report/moment_rules.h"

#include <algorithm>
#include <cmath>

#include "model/storage.h"
#include "report/statistics.h"

namespace {

constexpr int FIRST_MOMENT_PERIOD = 1; // printed age 25
// income_by_education divides by the number of these periods as a literal 7.0, so a change to
// either bound has to be carried over there.
constexpr int LAST_MOMENT_PERIOD = 7;  // printed age 55; period 8 is left out

// Guards the group tables against the -1 of a school or dead period.
bool is_career(int c) { return c >= WORKER && c <= INCORP; }
bool is_education(int e) { return e >= NO_COLLEGE && e <= ELITE; }

std::array<int, 3> education_counts(const Population& gen1) {
    std::array<int, 3> counts{};
    for (const PersonRecord& person : gen1)
        if (is_education(person.edu)) ++counts[person.edu];
    return counts;
}

std::array<int, 3> career_counts(const Population& gen1) {
    std::array<int, 3> counts{};
    for (const PersonRecord& person : gen1)
        for (int t = FIRST_MOMENT_PERIOD; t <= LAST_MOMENT_PERIOD; ++t)
            if (is_career(person.career[t])) ++counts[person.career[t]];
    return counts;
}

// Completed spells of one business kind.
struct SpellTally {
    double count = 0.0;
    double years = 0.0;
    // periods is the length of one spell in model periods, turned into years here: at five years a
    // period, a spell of 2 adds 10.
    void close(double periods) {
        count += 1.0;
        years += YEARS_PER_PERIOD * periods;
    }
};

} // namespace

// The divisor is everyone in gen1, so a person without an education code would leave the shares
// summing to less than 1.
std::array<double, 3> education_shares(const Population& gen1) {
    const std::array<int, 3> n = education_counts(gen1);
    std::array<double, 3> shares{};
    for (int e = 0; e < 3; ++e) shares[e] = n[e] / static_cast<double>(gen1.size());
    return shares;
}

// The divisor is the number of coded person-periods, not of people: one person adds up to seven,
// and the three shares sum to 1 up to rounding.
std::array<double, 3> career_shares(const Population& gen1) {
    const std::array<int, 3> m = career_counts(gen1);
    const int total = m[0] + m[1] + m[2];
    std::array<double, 3> shares{};
    for (int c = 0; c < 3; ++c) shares[c] = static_cast<double>(m[c]) / static_cast<double>(total);
    return shares;
}

std::array<double, 3> income_by_education(const Population& gen1) {
    const std::array<int, 3> n = education_counts(gen1);
    std::array<double, 3> sums{};
    for (const PersonRecord& person : gen1) {
        if (!is_education(person.edu)) continue;
        // No career check here: all seven periods enter the sum, matching the fixed division by 7
        // below.
        for (int t = FIRST_MOMENT_PERIOD; t <= LAST_MOMENT_PERIOD; ++t) sums[person.edu] += person.income[t];
    }
    std::array<double, 3> means{};
    // Per person first, then per period: the order of the two divisions shows in the last digit.
    for (int e = 0; e < 3; ++e) means[e] = (sums[e] / n[e]) / 7.0;
    return means;
}

// Weighted by time spent: a person with five periods as WORKER and two as INCORP adds five incomes
// to the first mean and two to the last.
std::array<double, 3> income_by_career(const Population& gen1) {
    const std::array<int, 3> m = career_counts(gen1);
    std::array<double, 3> sums{};
    for (const PersonRecord& person : gen1)
        for (int t = FIRST_MOMENT_PERIOD; t <= LAST_MOMENT_PERIOD; ++t)
            if (is_career(person.career[t])) sums[person.career[t]] += person.income[t];
    std::array<double, 3> means{};
    for (int c = 0; c < 3; ++c) means[c] = sums[c] / m[c];
    return means;
}

// Row-major shares, each row divided by its own total. Careers 0, 0, 1, 1, 1, 2, 2 over periods 1
// to 7 give row 0 the shares 1/2, 1/2, 0 and row 1 the shares 0, 2/3, 1/3.
std::array<double, 9> career_transitions(const Population& gen1) {
    double moves[3][3] = {};
    double row_total[3] = {};
    for (const PersonRecord& person : gen1)
        for (int t = FIRST_MOMENT_PERIOD + 1; t <= LAST_MOMENT_PERIOD; ++t) {
            const int from = person.career[t - 1];
            const int to = person.career[t];
            // Both ends need a code, so a step to or from a period coded -1 enters neither the
            // moves nor the row total.
            if (!is_career(from) || !is_career(to)) continue;
            moves[from][to] += 1.0;
            row_total[from] += 1.0;
        }
    std::array<double, 9> shares{};
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to) shares[from * 3 + to] = moves[from][to] / row_total[from];
    return shares;
}

std::array<double, 2> first_business_ages(const Population& gen1) {
    double unincorporated_count = 0.0, unincorporated_ages = 0.0;
    double incorporated_count = 0.0, incorporated_ages = 0.0;
    for (const PersonRecord& person : gen1) {
        bool started_unincorporated = false;
        bool started_incorporated = false;
        // The search starts at period 0, before the first moment period. A person who is
        // NON_INCORP from period 2 and INCORP from period 4 counts in both means, with ages 30 and
        // 40.
        for (int t = 0; t <= LAST_MOMENT_PERIOD; ++t) {
            const int c = person.career[t];
            if (!started_unincorporated && c == NON_INCORP) {
                started_unincorporated = true;
                unincorporated_count += 1.0;
                unincorporated_ages += printed_age(t);
            } else if (!started_incorporated && c == INCORP) {
                started_incorporated = true;
                incorporated_count += 1.0;
                incorporated_ages += printed_age(t);
            }
        }
    }
    return {unincorporated_ages / unincorporated_count, incorporated_ages / incorporated_count};
}

std::array<double, 2> business_durations(const Population& gen1) {
    SpellTally unincorporated, incorporated;
    for (const PersonRecord& person : gen1) {
        bool unincorporated_open = false, incorporated_open = false;
        double unincorporated_length = 0.0, incorporated_length = 0.0; // in periods
        // Careers NON_INCORP in periods 1 and 2, INCORP in 3 and 4, WORKER in 5: period 3 closes
        // an unincorporated spell of 2 periods, period 4 opens the incorporated one and period 5
        // closes it with length 1, so 10 and 5 years are tallied.
        for (int t = 0; t <= LAST_MOMENT_PERIOD; ++t) {
            const int career = person.career[t];
            // First matching rule wins: an open unincorporated spell is settled
            // before anything incorporated, so a direct switch to INCORP opens
            // the incorporated spell one period late.
            if (!unincorporated_open && career == NON_INCORP) {
                unincorporated_open = true;
                unincorporated_length = 1.0;
            } else if (unincorporated_open && career == NON_INCORP) {
                unincorporated_length += 1.0;
                if (t == LAST_MOMENT_PERIOD) unincorporated.close(unincorporated_length);
            } else if (unincorporated_open && career != NON_INCORP) {
                unincorporated_open = false;
                unincorporated.close(unincorporated_length);
            } else if (!incorporated_open && career == INCORP) {
                incorporated_open = true;
                incorporated_length = 1.0;
            } else if (incorporated_open && career == INCORP) {
                incorporated_length += 1.0;
                if (t == LAST_MOMENT_PERIOD) incorporated.close(incorporated_length);
            } else if (incorporated_open && career != INCORP) {
                incorporated_open = false;
                incorporated.close(incorporated_length);
            }
        }
    }
    return {unincorporated.years / unincorporated.count, incorporated.years / incorporated.count};
}

// Covers periods 2 to 5, printed ages 30 to 45. Incomes 1, 2, 3, 2 give log(8 / 4), about 0.69. A
// sum that is not positive returns 0, the same as a mean income of 1, which keeps log(0) out of
// the regression.
double log_mean_income(const PersonRecord& person) {
    double sum = 0.0;
    for (int t = 2; t <= 5; ++t) sum += person.income[t];
    return sum > 0 ? std::log(sum / 4.0) : 0.0;
}

// Parent and child are paired by position, so gen2[i] has to be the child of gen1[i] and gen2 at
// least as long as gen1.
float intergenerational_slope(const Population& gen1, const Population& gen2) {
    const int n = static_cast<int>(gen1.size());
    std::vector<double> child_log_income(n), parent_log_income(n);
    for (int i = 0; i < n; ++i) {
        child_log_income[i] = log_mean_income(gen2[i]);
        parent_log_income[i] = log_mean_income(gen1[i]);
    }
    // The child is the regressor.
    return statistics::olsCoefficient(child_log_income.data(), parent_log_income.data(), n);
}

// The shift is taken off once, after averaging: values 2 and 4 with shift 1 give 2.
double welfare(const std::vector<double>& initial_values, double shift) {
    double total = 0.0;
    for (double value : initial_values) total += value;
    return total / static_cast<double>(initial_values.size()) - shift;
}

GiniSample gini_sample(const Population& gen1) {
    int alive_retired = 0;
    for (const PersonRecord& person : gen1)
        for (int t = RETIRE_AGE; t < AGE; ++t)
            if (person.career[t] >= 0) ++alive_retired;
    // Everyone contributes all working periods, while a retirement period counts only with a
    // career code of 0 or more. The loops below apply the same rule, so the reserved size is
    // exact.
    const int n = static_cast<int>(gen1.size()) * RETIRE_AGE + alive_retired;

    GiniSample sample{{}, 0.0};
    sample.incomes.reserve(n);
    // The school period's zero income is part of the sample.
    for (const PersonRecord& person : gen1)
        for (int t = 0; t < RETIRE_AGE; ++t) {
            sample.incomes.push_back(person.income[t]);
            sample.total += person.income[t];
        }
    for (const PersonRecord& person : gen1)
        for (int t = RETIRE_AGE; t < AGE; ++t)
            if (person.career[t] >= 0) {
                sample.incomes.push_back(person.income[t]);
                sample.total += person.income[t];
            }
    return sample;
}

// The sample is taken by value, so sorting does not disturb the caller's copy. Ascending order is
// essential, as the smallest income gets the largest weight n. Incomes 1 and 3 give weighted = 2 *
// 1 + 1 * 3 = 5 and (3 - 10 / 4) / 2 = 0.25; two equal incomes give 0.
double gini_coefficient(GiniSample sample) {
    std::vector<double>& y = sample.incomes;
    std::sort(y.begin(), y.end());
    const int n = static_cast<int>(y.size());
    double weighted = 0.0;
    for (int j = 0; j < n; ++j) weighted += static_cast<double>(n - j) * y[j];
    return ((n + 1) - (2 * weighted) / sample.total) / n;
}

double income_gini(const Population& gen1) { return gini_coefficient(gini_sample(gen1)); }
