#include "solver/career_budgets.h"

#include "solver/payoffs.h"

CellIncomes cell_incomes(const Model& m, const CellState& c, int period, double wage) {
    const ShockProcesses& sp = m.sp;
    CellIncomes in{};
    for (int s = 0; s < SHOCK; ++s) {
        in.earnings[s] = worker_earnings(m, sp.abi_em_grid[c.em], c.edu, period, sp.w_shock_grid[s], wage);
        in.z_non_incorp[s] = business_productivity(m, NON_INCORP, sp.abi_ub_grid[c.ub], sp.abi_em_grid[c.em], c.edu,
                                                   period, sp.n_shock_grid[s]);
        in.z_incorp[s] = business_productivity(m, INCORP, sp.abi_ib_grid[c.ib], sp.abi_em_grid[c.em], c.edu, period,
                                               sp.i_shock_grid[s]);
    }
    return in;
}

void worker_budgets(const CellIncomes& in, int k, double r, double cash[SHOCK]) {
    for (int s = 0; s < SHOCK; ++s) cash[s] = worker_cash_on_hand(k, r, in.earnings[s]);
}

BusinessBudgets business_budgets(const Model& m, const CellIncomes& in, int k, double r) {
    BusinessBudgets b{};
    for (int s = 0; s < SHOCK; ++s) {
        const double kb_n = business_capital(m, NON_INCORP, in.z_non_incorp[s], r, k);
        b.non_incorp[s] = business_cash_on_hand(m, NON_INCORP, k, kb_n, in.z_non_incorp[s], r, false);
        const double kb_i = business_capital(m, INCORP, in.z_incorp[s], r, k);
        b.incorp_entering[s] = business_cash_on_hand(m, INCORP, k, kb_i, in.z_incorp[s], r, true);
        b.incorp_continuing[s] = business_cash_on_hand(m, INCORP, k, kb_i, in.z_incorp[s], r, false);
    }
    return b;
}
