// A retiree who carried no business in has only the pension. The pension
// depends on education and employee ability alone, and so, period by period
// from the last, do its values and next capital: the 49 cells of one
// (edu, aEM) group hold the same bits there. The backward pass solves each
// group's pension once per period and lets its cells read it, and the age-8
// worker's continuation, the group's pension at period 9, once per group too.
#pragma once

#include "model/storage.h"
#include "solver/saving_search.h"
#include "solver/solver_inputs.h"

constexpr int LAST_RETIREMENT_PERIOD = AGE - 1;
constexpr int LAST_PERIOD_CHOICE = 4; // stored next-capital index when there is no next period

// The last period has no saving: the whole cash is consumed (u(s*c) in the searches' form).
template <typename ScaleForm>
SavingChoice consume_all(double cash, const CrraUtility& utility, const ScaleForm& scale) {
    return {scale.back(crra_utility(cash, utility), LAST_PERIOD_CHOICE), LAST_PERIOD_CHOICE, NO_CHOICE};
}

constexpr int PENSION_GROUPS = EDU * ABI; // (edu, aEM)
inline int pension_group_of(const CellState& c) { return c.edu * ABI + c.em; }

// The pension of one retirement period at every capital level.
struct PensionPeriod {
    double value[CAP];
    int next_capital[CAP]; // NO_CHOICE when nothing is affordable

    SavingChoice at(int k) const { return {value[k], next_capital[k], NO_CHOICE}; }
};

struct PensionGroup {
    PensionPeriod period[RETIRE_PERIODS]; // [p - 9]
    // BETA times the taste expectation of the period-9 pension: the worker's continuation at age 8.
    PreparedContinuation worker_into_retirement;
};

// The pension branch of group (edu, aEM) for the prices of one solve pass.
void solve_pension_group(const Model& model, const Prices& prices, int group, PensionGroup& out);
