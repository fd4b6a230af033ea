// Working periods 8 down to 0: career choice on expected values, then saving
// after the income shock of the chosen career.
#pragma once

#include "model/storage.h"
#include "solver/career_budgets.h"
#include "solver/solver_inputs.h"

// Continuation vectors of one cell at a working period: by next business
// state, 0 for WORKER, 1 for NON_INCORP, 2 for INCORP.
struct CareerContinuations {
    double ev[CAREER_CHOICES][CAP];
};
CareerContinuations working_age_continuations(const ShockProcesses& sp, const ModelStorage& storage, int iter,
                                              int age, int cell);

// The career decision of capital level k for both flags and all taste pairs,
// stored at period age; transfer_work is written when given.
void store_career_choices(const ShockProcesses& sp, ModelStorage& storage, short* transfer_work, int iter, int age,
                          int cell, int k, const CareerOption& worker, const CareerOption& non_incorp,
                          const CareerOption incorp_by_flag[EXP_BUS_TYPE]);

// One (edu, aEM, aUB, aIB) cell of period age: writes its slices of the three working-age arrays.
void solve_working_age_cell(const ShockProcesses& sp, ModelStorage& storage, const SolverPrices& prices, int iter,
                            int age, int cell);
// All 1029 cells of period age in one parallel region.
void solve_working_age(const ShockProcesses& sp, ModelStorage& storage, const SolverPrices& prices, int iter, int age);
