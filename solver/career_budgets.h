// Cash on hand of each career over its seven income shocks, shared by the
// retirement, working-age and parental-transfer stages. Earnings and business
// productivity depend only on the cell and the period, so they are formed once
// per cell; the budgets of a capital level are then the same operations on the
// same operands as the per-state formulas.
#pragma once

#include "model/shock_processes.h"
#include "solver/solver_inputs.h"

constexpr int SHOCKS = GRID_POINTS;

struct CellIncomes {
    double earnings[SHOCKS];     // worker earnings by wage shock
    double z_non_incorp[SHOCKS]; // NON_INCORP productivity by its shock
    double z_incorp[SHOCKS];     // INCORP productivity by its shock
};
CellIncomes cell_incomes(const ShockProcesses& sp, const CellState& cell, int period, double wage);

void worker_budgets(const CellIncomes& incomes, int k, double r, double cash[SHOCKS]);

// Only for non-negative capital: a business needs it.
struct BusinessBudgets {
    double non_incorp[SHOCKS];
    double incorp_entering[SHOCKS];   // pays the entry cost
    double incorp_continuing[SHOCKS]; // incorporated in the previous period
};
BusinessBudgets business_budgets(const CellIncomes& incomes, int k, double r);

// The option record of the chosen career.
template <typename Option>
const Option& chosen_option(int career, const Option& first, const Option& non_incorp, const Option& incorp) {
    return career == 0 ? first : career == 1 ? non_incorp : incorp;
}
