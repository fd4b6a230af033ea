// The rules behind the 28 moments of a run, one free function per moment group.
// Periods 1..7 (printed ages 25 to 55) are the working life the moments describe;
// no division is guarded, so an empty group yields inf or nan as it comes.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "model/person_record.h"

// Values 1-3: share of the population per education, NO_COLLEGE, COLLEGE, ELITE (each count over the
// population size, 6000 by default).
std::array<double, 3> education_shares(const Population& gen1);

// Values 4-6: share of person-periods 1..7 per career, WORKER, NON_INCORP, INCORP.
std::array<double, 3> career_shares(const Population& gen1);

// Values 7-9: mean income per person-period of periods 1..7, per education.
std::array<double, 3> income_by_education(const Population& gen1);

// Values 10-12: mean income of the person-periods 1..7 held in each career.
std::array<double, 3> income_by_career(const Population& gen1);

// Values 13-21: share of career a in period t-1 followed by career b in t
// (t = 2..7), from-career major.
std::array<double, 9> career_transitions(const Population& gen1);

// Values 22-23: mean printed age at the first NON_INCORP and the first INCORP
// period among those who run one in periods 0..7.
std::array<double, 2> first_business_ages(const Population& gen1);

// Values 24-25: mean length in years of the completed NON_INCORP and INCORP
// spells of periods 0..7.
std::array<double, 2> business_durations(const Population& gen1);

// ln of the mean income of periods 2..5 (printed ages 30 to 45), or 0.0 when
// their sum is not positive.
double log_mean_income(const PersonRecord& person);

// Value 26: least-squares slope of the parent's log mean income on the child's.
float intergenerational_slope(const Population& gen1, const Population& gen2);

// Value 27: mean schooling value of the first generation at its initial state,
// less the welfare shift.
// initial_values[i] is the schooling value of person i at the state it starts life in.
double welfare(const std::vector<double>& initial_values, double shift);

// The incomes the Gini coefficient ranks: every working period 0..8 of every
// person, then every retirement period 9..16 a person is alive in, and their
// total summed in the same order.
struct GiniSample {
    std::vector<double> incomes;
    double total;
};
GiniSample gini_sample(const Population& gen1);

// Gini coefficient of a sample; sorts its own copy of the incomes.
double gini_coefficient(GiniSample sample);

// Value 28.
double income_gini(const Population& gen1);
