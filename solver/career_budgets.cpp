#include "solver/career_budgets.h"

#include "solver/payoffs.h"

namespace {

UnconstrainedBusiness unconstrained_business(const Model& m, int career, const double z[SHOCK], double r) {
    const BusinessKind& kind = business_kind(m, career);
    UnconstrainedBusiness u{};
    for (int s = 0; s < SHOCK; ++s) {
        // business_capital's k* and business_output's terms, in their order.
        u.capital[s] =
            std::pow((r + m.depreciation) / (static_cast<double>(kind.nu) * z[s]), static_cast<double>(kind.exponent));
        u.output[s] = std::pow(u.capital[s], static_cast<double>(kind.nu)) * z[s] + u.capital[s] * m.one_minus_depreciation;
    }
    return u;
}

// Business capital min(k*, limit) of one shock and its output before any entry
// cost: the unconstrained output where k* is chosen, else the output at the
// limit, whose power pow(limit, nu) the model holds for every capital level.
struct Financed {
    double capital, output;
};
Financed financed(const Model& m, const UnconstrainedBusiness& u, double z, int s, double limit,
                  double limit_power) {
    if (!(u.capital[s] > limit)) return {u.capital[s], u.output[s]};
    return {limit, limit_power * z + limit * m.one_minus_depreciation};
}

} // namespace

CellIncomes cell_incomes(const Model& m, const CellState& c, int period, double wage, double r) {
    const ShockProcesses& sp = m.sp;
    CellIncomes in{};
    for (int s = 0; s < SHOCK; ++s) {
        in.earnings[s] = worker_earnings(m, sp.abi_em_grid[c.em], c.edu, period, sp.w_shock_grid[s], wage);
        in.z_non_incorp[s] = business_productivity(m, NON_INCORP, sp.abi_ub_grid[c.ub], sp.abi_em_grid[c.em], c.edu,
                                                   period, sp.n_shock_grid[s]);
        in.z_incorp[s] = business_productivity(m, INCORP, sp.abi_ib_grid[c.ib], sp.abi_em_grid[c.em], c.edu, period,
                                               sp.i_shock_grid[s]);
    }
    in.non_incorp = unconstrained_business(m, NON_INCORP, in.z_non_incorp, r);
    in.incorp = unconstrained_business(m, INCORP, in.z_incorp, r);
    return in;
}

void worker_budgets(const CellIncomes& in, int k, double r, double cash[SHOCK]) {
    for (int s = 0; s < SHOCK; ++s) cash[s] = worker_cash_on_hand(k, r, in.earnings[s]);
}

// business_cash_on_hand of each kind and shock: (1 + r)*(k - kb) + output, the
// entry cost subtracted from the output first.
BusinessBudgets business_budgets(const Model& m, const CellIncomes& in, int k, double r) {
    const double limit = capital_level(k) * m.one_plus_borrowing;
    const double own = capital_level(k);
    const double entry = static_cast<double>(m.parameters.business.entry_cost_incorp);
    BusinessBudgets b{};
    for (int s = 0; s < SHOCK; ++s) {
        const Financed n = financed(m, in.non_incorp, in.z_non_incorp[s], s, limit, m.limit_power[0][k]);
        b.non_incorp[s] = (1.0 + r) * (own - n.capital) + n.output;
        const Financed i = financed(m, in.incorp, in.z_incorp[s], s, limit, m.limit_power[1][k]);
        b.incorp_entering[s] = (1.0 + r) * (own - i.capital) + (i.output - entry);
        b.incorp_continuing[s] = (1.0 + r) * (own - i.capital) + i.output;
    }
    return b;
}
