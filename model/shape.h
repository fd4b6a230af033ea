// The model's shape: the sizes derived from the constants, and the checks that
// tie every size the code relies on to the constants it comes from, so that a
// change to one that the others do not follow does not build.
#pragma once

#include "model/constants.h"

constexpr int GRID_POINTS = 7;                    // points of every ability and shock grid
constexpr int ABILITY_CELLS = ABI * ABI * ABI;    // 343 ability combinations (aEM, aUB, aIB)
constexpr int SOLVER_CELLS = EDU * ABILITY_CELLS; // 1029 (edu, aEM, aUB, aIB) cells
constexpr int TASTE_PAIRS = SHOCK * SHOCK;        // 49 (cn, ci) or (cc, ce) pairs
constexpr int RETIRE_PERIODS = AGE - RETIRE_AGE;  // 8
constexpr int WORK_PERIODS = RETIRE_AGE;          // 9
constexpr int ZERO_CAPITAL_INDEX = 6;             // capital_level(6) is 0; the indices below it are debts

// The amount of capital grid point i.
constexpr double capital_level(int i) { return CAP_STEP * static_cast<double>(i) + CAP_MIN; }

inline int printed_age(int period) { return YEARS_PER_PERIOD * period + FIRST_PRINTED_AGE; }

static_assert(ABI == GRID_POINTS && SHOCK == GRID_POINTS, "every grid has GRID_POINTS points");
static_assert(CAP == (CAP_MAX - CAP_MIN) / CAP_STEP + 1, "the capital grid runs from CAP_MIN to CAP_MAX in CAP_STEP");
static_assert(CAP_MIN + ZERO_CAPITAL_INDEX * CAP_STEP == 0.0, "ZERO_CAPITAL_INDEX is the grid point of zero capital");
static_assert(RETIRE_AGE < AGE && VIVOS_AGE >= 1 && VIVOS_AGE < RETIRE_AGE,
              "the transfer period is a working period after the first, whose business history exists");
static_assert(NO_COLLEGE == 0 && COLLEGE == 1 && ELITE == 2 && EDU == 3, "education codes index the education tables");
static_assert(WORKER == 0 && RETIRE == 0 && NON_INCORP == 1 && INCORP == 2 && CAREER_CHOICES == 3,
              "career codes index the career tables; the pension shares the worker's code");
static_assert(EXP_BUS_TYPE_RETIRE == CAREER_CHOICES,
              "the career of period 8 is the business type carried into retirement");
