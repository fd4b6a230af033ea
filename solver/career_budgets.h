// Cash on hand of each career over its seven income shocks, shared by the
// retirement, working-age and parental-transfer stages. Earnings, business
// productivity and a business's unconstrained capital and output depend only
// on the cell and the period, so they are formed once per cell; the budgets of
// a capital level are then the same operations on the same operands as the
// per-state formulas.
#pragma once

#include "model/constants.h"
#include "model/model.h"
#include "model/storage.h"
#include "solver/payoffs.h"

// What one business kind does over its seven shocks when the borrowing limit
// does not bind: k* and its output pow(k*, nu)*z + k*(1 - DELTA) (no entry cost).
struct UnconstrainedBusiness {
    double capital[SHOCK];
    double output[SHOCK];
};

struct CellIncomes {
    double earnings[SHOCK];     // worker earnings by wage shock
    double z_non_incorp[SHOCK]; // NON_INCORP productivity by its shock
    double z_incorp[SHOCK];     // INCORP productivity by its shock
    UnconstrainedBusiness non_incorp, incorp; // at the period's interest rate
};
CellIncomes cell_incomes(const Model& m, const CellState& cell, int period, double wage, double r);

void worker_budgets(const CellIncomes& incomes, int k, double r, double cash[SHOCK]);

// Only for non-negative capital: a business needs it.
struct BusinessBudgets {
    double non_incorp[SHOCK];
    double incorp_entering[SHOCK];   // pays the entry cost
    double incorp_continuing[SHOCK]; // incorporated in the previous period
};
// r must be the rate incomes were formed with.
BusinessBudgets business_budgets(const Model& m, const CellIncomes& incomes, int k, double r);

inline bool business_open(int k) { return capital_level(k) >= 0; }
