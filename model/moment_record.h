// The 28 moments of a run as one record, in the order of the report's moment line.
#pragma once

#include <array>

constexpr int MOMENT_COUNT = 28;

struct Moments {
    std::array<double, 3> education_shares;    // values 1-3
    std::array<double, 3> career_shares;       // 4-6
    std::array<double, 3> income_by_education; // 7-9
    std::array<double, 3> income_by_career;    // 10-12
    // Element 3*from + to, both counted from 0: the move from career 1 to career 2 is element 5,
    // which is value 18 of the line.
    std::array<double, 9> career_transitions;  // 13-21, from-career major
    std::array<double, 2> first_business_ages; // 22-23
    std::array<double, 2> business_durations;  // 24-25
    float intergenerational_slope;             // 26, a single-precision result
    double welfare;                            // 27
    double income_gini;                        // 28
};

// The arrays hold 25 values and the literal 3 stands for the slope, the welfare and the Gini
// index. Resizing an array stops the build until MOMENT_COUNT agrees, but a new single value goes
// unnoticed unless that 3 is raised too.
static_assert(std::tuple_size<decltype(Moments::education_shares)>::value +
                      std::tuple_size<decltype(Moments::career_shares)>::value +
                      std::tuple_size<decltype(Moments::income_by_education)>::value +
                      std::tuple_size<decltype(Moments::income_by_career)>::value +
                      std::tuple_size<decltype(Moments::career_transitions)>::value +
                      std::tuple_size<decltype(Moments::first_business_ages)>::value +
                      std::tuple_size<decltype(Moments::business_durations)>::value + 3 ==
                  MOMENT_COUNT,
              "the record's groups and the three single values make the 28 moments");
