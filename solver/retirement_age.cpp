#include "solver/retirement_age.h"

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/saving_search.h"
#include "solver/solution_views.h"

namespace {

constexpr int LAST_PERIOD = AGE - 1;
constexpr int LAST_PERIOD_CHOICE = 4; // stored next-capital index when there is no next period

// Saving out of cash at period p: the whole cash is consumed in the last period.
SavingChoice save_or_consume(int period, double cash, const Continuation& continuation) {
    if (period == LAST_PERIOD) return {crra_utility(cash), LAST_PERIOD_CHOICE, NO_CHOICE};
    return search_saving(cash, 0, continuation);
}

} // namespace

void solve_retirement_cell(const ShockProcesses& sp, ModelStorage& st, const SolverPrices& prices, int iter,
                           int period, int cell) {
    const CellState c = decompose_solver_cell(cell);
    const double w = prices.wage;
    const double r = prices.interest_rate;

    // Continuation by the business type carried into the next period (0 pension, 1, 2);
    // survival enters through the discount factor, formed in single precision.
    Continuation next[EXP_BUS_TYPE_RETIRE] = {};
    if (period < LAST_PERIOD) {
        const double beta = static_cast<double>(ZETA[period - RETIRE_AGE] * BETA);
        const StateOptions* next_states = &st.retirement[retirement_index(iter, period + 1, cell, 0)];
        for (int bus = 0; bus < EXP_BUS_TYPE_RETIRE; ++bus)
            prepare_continuation(
                [&](int k, int cn, int ci) {
                    return retirement_choice(next_states[k], bus, sp.consump_n_grid[cn], sp.consump_i_grid[ci]).value;
                },
                sp, beta, next[bus]);
    }

    const double pension = pension_income(sp.abi_em_grid[c.em], c.edu, w);
    const CellIncomes incomes = cell_incomes(sp, c, period, w);
    const auto save = [period](const Continuation& continuation) {
        return [period, to = &continuation](double cash) { return save_or_consume(period, cash, *to); };
    };

    for (int k = 0; k < CAP; ++k) {
        CareerOption slots[OPTION_SLOTS];
        const SavingChoice kept = save_or_consume(period, retiree_cash_on_hand(k, r, pension), next[RETIRE]);
        slots[FIRST_SLOT] = {kept.value, {}, {}};
        for (int s = 0; s < SHOCK; ++s) slots[FIRST_SLOT].next_capital[s] = kept.next_capital;

        // A business needs non-negative capital; INCORP differs by business type only through the entry cost.
        for (int slot = NON_INCORP_SLOT; slot < OPTION_SLOTS; ++slot) slots[slot] = closed_business();
        if (business_open(k)) {
            const BusinessBudgets b = business_budgets(incomes, k, r);
            slots[NON_INCORP_SLOT] = option_over_shocks(b.non_incorp, sp.n_shock_prob, save(next[NON_INCORP]));
            slots[INCORP_ENTERED_SLOT] = option_over_shocks(b.incorp_entering, sp.i_shock_prob, save(next[INCORP]));
            slots[INCORP_CONTINUED_SLOT] =
                option_over_shocks(b.incorp_continuing, sp.i_shock_prob, save(next[INCORP]));
        }
        store_options(slots, st.retirement[retirement_index(iter, period, cell, k)]);
    }
}

void solve_retirement_age(const ShockProcesses& sp, ModelStorage& storage, const SolverPrices& prices, int iter,
                          int period) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) { solve_retirement_cell(sp, storage, prices, iter, period, cell); });
}
