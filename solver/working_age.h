// Working periods 8 down to 0: career choice on expected values, then saving
// after the income shock of the chosen career.
#pragma once

#include "model/storage.h"
#include "solver/saving_search.h"
#include "solver/solver_inputs.h"

// Continuations of one cell at a working period, by the career chosen now:
// into retirement (period 8) the career is the business type carried into
// period 9; before that WORKER and NON_INCORP continue with flag 0, INCORP with
// flag 1, and so share one. The record holds those it built and points at
// them (or at one given), so it is not copied.
struct CareerContinuations {
    CareerContinuations() = default;
    CareerContinuations(const CareerContinuations&) = delete;
    CareerContinuations& operator=(const CareerContinuations&) = delete;
    const PreparedContinuation& of(int career) const { return *by_career[career]; }

    const PreparedContinuation* by_career[CAREER_CHOICES] = {};
    PreparedContinuation built[CAREER_CHOICES];
};
// worker_into_retirement, where given, is the period-8 worker's continuation
// (its group's, solved once: solver/pension_branch.h), taken instead of built.
void working_age_continuations(const Model& model, const ModelStorage& storage, int iter, int age, int cell,
                               CareerContinuations& out, const PreparedContinuation* worker_into_retirement = nullptr);

// One (edu, aEM, aUB, aIB) cell of period age: writes its states of the working-age solution.
// worker_into_retirement as for working_age_continuations.
void solve_working_age_cell(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int age,
                            int cell, const PreparedContinuation* worker_into_retirement = nullptr);
// All 1029 cells of period age in one parallel region.
void solve_working_age(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int age);
