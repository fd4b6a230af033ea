// Cash on hand of each career over its seven income shocks, shared by the
// retirement, working-age and parental-transfer stages. Earnings and business
// productivity depend only on the cell and the period, so they are formed once
// per cell; the budgets of a capital level are then the same operations on the
// same operands as the per-state formulas.
#pragma once

#include "model/constants.h"
#include "model/shock_processes.h"
#include "solver/payoffs.h"
#include "solver/solver_inputs.h"

struct CellIncomes {
    double earnings[SHOCK];     // worker earnings by wage shock
    double z_non_incorp[SHOCK]; // NON_INCORP productivity by its shock
    double z_incorp[SHOCK];     // INCORP productivity by its shock
};
CellIncomes cell_incomes(const ShockProcesses& sp, const CellState& cell, int period, double wage);

void worker_budgets(const CellIncomes& incomes, int k, double r, double cash[SHOCK]);

// Only for non-negative capital: a business needs it.
struct BusinessBudgets {
    double non_incorp[SHOCK];
    double incorp_entering[SHOCK];   // pays the entry cost
    double incorp_continuing[SHOCK]; // incorporated in the previous period
};
BusinessBudgets business_budgets(const CellIncomes& incomes, int k, double r);

// One option at one capital level: its expected value over the seven income
// shocks and, per shock, the next capital (and the transfer, at age 50).
// A business at negative capital keeps value NO_BUSINESS_VALUE and choices 0.
struct CareerOption {
    double value;
    int next_capital[SHOCK];
    int transfer[SHOCK];
};
inline CareerOption closed_business() { return {NO_BUSINESS_VALUE, {}, {}}; }

// The record of the chosen option: the first is WORKER, or RETIRE in retirement (both code 0).
inline const CareerOption& chosen_option(int career, const CareerOption& first, const CareerOption& non_incorp,
                                         const CareerOption& incorp) {
    return career == NON_INCORP ? non_incorp : career == INCORP ? incorp : first;
}
