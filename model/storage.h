// The value and policy arrays of the three solver stages, one contiguous block
// each, and the index arithmetic that maps a state onto an offset. Index order,
// outermost first:
//   retirement  [iter][p-9][edu][aEM][aUB][aIB][bus][k][cn][ci]([s] for capital)
//   working age [iter][p][edu][aEM][aUB][aIB][x][k][cn][ci]([s] for capital)
//   schooling   [iter][aEM][aUB][aIB][m][n][cc][ce]
#pragma once

#include <cstddef>
#include <vector>

#include "model/constants.h"

constexpr int ABILITY_CELLS = ABI * ABI * ABI;   // 343 ability combinations
constexpr int SOLVER_CELLS = EDU * ABILITY_CELLS; // 1029 (edu, aEM, aUB, aIB) cells
constexpr int TASTE_PAIRS = SHOCK * SHOCK;        // 49 (cn, ci) or (cc, ce) pairs
constexpr int RETIRE_PERIODS = AGE - RETIRE_AGE;  // 8
constexpr int WORK_PERIODS = RETIRE_AGE;          // 9

// aIB fastest, edu slowest.
inline int solver_cell(int edu, int em, int ub, int ib) { return ((edu * ABI + em) * ABI + ub) * ABI + ib; }
inline int ability_cell(int em, int ub, int ib) { return (em * ABI + ub) * ABI + ib; }

// Offset of the taste block [cn][ci] of one capital state.
inline std::size_t retire_state(int iter, int p, int cell, int bus, int k) {
    return ((((static_cast<std::size_t>(iter) * RETIRE_PERIODS + (p - RETIRE_AGE)) * SOLVER_CELLS + cell) *
                 EXP_BUS_TYPE_RETIRE + bus) * CAP + k) * TASTE_PAIRS;
}
inline std::size_t work_state(int iter, int p, int cell, int x, int k) {
    return ((((static_cast<std::size_t>(iter) * WORK_PERIODS + p) * SOLVER_CELLS + cell) * EXP_BUS_TYPE + x) *
                CAP + k) * TASTE_PAIRS;
}
inline std::size_t school_state(int iter, int cell, int m, int n) {
    return (((static_cast<std::size_t>(iter) * ABILITY_CELLS + cell) * CAP + m) * CAP + n) * TASTE_PAIRS;
}
// Element offsets; the capital arrays carry one more index, the income shock s.
inline std::size_t retire_at(int iter, int p, int cell, int bus, int k, int cn, int ci) {
    return retire_state(iter, p, cell, bus, k) + cn * SHOCK + ci;
}
inline std::size_t work_at(int iter, int p, int cell, int x, int k, int cn, int ci) {
    return work_state(iter, p, cell, x, k) + cn * SHOCK + ci;
}
inline std::size_t school_at(int iter, int cell, int m, int n, int cc, int ce) {
    return school_state(iter, cell, m, n) + cc * SHOCK + ce;
}
inline std::size_t with_shock(std::size_t element, int s) { return element * SHOCK + s; }

constexpr std::size_t RETIRE_ELEMENTS = std::size_t(ITER) * RETIRE_PERIODS * SOLVER_CELLS * EXP_BUS_TYPE_RETIRE * CAP * TASTE_PAIRS;
constexpr std::size_t WORK_ELEMENTS = std::size_t(ITER) * WORK_PERIODS * SOLVER_CELLS * EXP_BUS_TYPE * CAP * TASTE_PAIRS;
constexpr std::size_t SCHOOL_ELEMENTS = std::size_t(ITER) * ABILITY_CELLS * CAP * CAP * TASTE_PAIRS;

struct ModelStorage {
    std::vector<double> value_retire;
    std::vector<short> career_retire;
    std::vector<short> capital_retire;
    std::vector<double> value_work;
    std::vector<short> career_work;
    std::vector<short> capital_work;
    std::vector<double> value_school;
    std::vector<short> edu_school;
    std::vector<short> capital_school;
};

// Thrown when an array cannot be allocated; bytes is the size of the failed request.
struct ArraysDoNotFit {
    std::size_t bytes;
};

// Give each stage's arrays their full size, zero-filled, the first time they
// are shaped in a run; later solve passes find them sized and change nothing.
void shape_retirement_arrays(ModelStorage& storage);
void shape_working_age_arrays(ModelStorage& storage);
void shape_schooling_arrays(ModelStorage& storage);
// Bytes the nine arrays take once fully shaped.
std::size_t model_storage_bytes();

// Transfer policy of the age-50 problem: [iter][edu][aEM][aUB][aIB][x][k][cn][ci][s],
// the capital index of the amount handed to the child.
constexpr std::size_t TRANSFER_ELEMENTS = std::size_t(ITER) * SOLVER_CELLS * EXP_BUS_TYPE * CAP * TASTE_PAIRS * SHOCK;
inline std::size_t transfer_at(int iter, int cell, int x, int k, int cn, int ci, int s) {
    return with_shock(((((static_cast<std::size_t>(iter) * SOLVER_CELLS + cell) * EXP_BUS_TYPE + x) * CAP + k) *
                           TASTE_PAIRS) + cn * SHOCK + ci, s);
}
std::vector<short> make_transfer_work(); // zero-filled; throws ArraysDoNotFit
