// v_o(b,k) = sum_s pi_o(s) max_{0<=k'<=c_o(s)} [u(c_o(s) - k') + ZETA[p-9]*BETA*EV_{p+1}(o,k')], V_p = max_o tau_o + v_o (docs/model.md)

#include "solver/retirement_age.h"

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/saving_search.h"
#include "solver/solution_views.h"

namespace {

// Solves one cell at one period: the pension and three business slots at each capital level,
// stored together for the period before to read. With pension_branch set, the pension is copied
// from there and its own search is skipped.
template <typename ScaleForm>
void solve_retirement_cell_in(const Model& m, ModelStorage& st, const Prices& prices, int iter, int period, int cell,
                              const PensionPeriod* pension_branch, const ScaleForm& scale) {
    const ShockProcesses& sp = m.sp;
    const CellState c = decompose_solver_cell(cell);
    const CrraUtility& utility = m.utility;
    const double w = prices.wage;
    const double r = prices.interest_rate;
    const bool last = period == LAST_RETIREMENT_PERIOD;

    // Continuation by the business type carried into the next period (0 pension, 1, 2;
    // the pension's only where the cell searches its pension itself);
    // survival enters through the discount factor, formed in single precision.
    PreparedContinuation next[EXP_BUS_TYPE_RETIRE];
    if (!last) {
        // The factor is indexed by the current period, so entry 0 discounts the step from
        // RETIRE_AGE to RETIRE_AGE + 1.
        const double beta = m.retirement_discount[period - RETIRE_AGE];
        const StateOptions* next_states = &st.retirement[retirement_index(iter, period + 1, cell, 0)];
        // With a pension branch given, next[RETIRE] is left unbuilt, so nothing below may search
        // the pension in that case.
        for (int bus = pension_branch != nullptr ? NON_INCORP : RETIRE; bus < EXP_BUS_TYPE_RETIRE; ++bus)
            build_continuation(retirement_columns(next_states, bus), sp, beta, utility, m.consumption, next[bus]);
    }

    const double pension = pension_income(m, sp.abi_em_grid[c.em], c.edu, w);
    const CellIncomes incomes = cell_incomes(m, c, period, w, r);
    int pension_hint = NO_CHOICE;
    ShockHints hints[OPTION_SLOTS];
    // A business saves into the continuation of its own type.
    const auto save = [&](int slot) {
        // slot is captured by value because the returned function outlives the call to save that
        // holds it; the other captures refer to locals of the cell, which last until the capital
        // loop ends.
        return [&, slot](const double cash[SHOCK], SavingChoice found[SHOCK]) {
            if (last) {
                for (int s = 0; s < SHOCK; ++s) found[s] = consume_all(cash[s], utility, scale);
                return;
            }
            // Both INCORP slots read the same continuation, as the entry cost changes only the
            // current cash.
            search_savings(cash, 0, next[career_of_slot(slot)], scale, hints[slot], found);
        };
    };

    for (int k = 0; k < CAP; ++k) {
        CareerOption slots[OPTION_SLOTS];
        const double cash = retiree_cash_on_hand(k, r, pension);
        const SavingChoice kept = pension_branch != nullptr ? pension_branch->at(k)
                                  : last ? consume_all(cash, utility, scale)
                                         : search_saving(cash, 0, next[RETIRE], scale, pension_hint);
        // The pension has no income shock, so one value is enough, while its choice is repeated
        // for every shock to give the slot the same shape as the business ones.
        slots[FIRST_SLOT] = {kept.value, {}, {}};
        for (int s = 0; s < SHOCK; ++s) slots[FIRST_SLOT].next_capital[s] = kept.next_capital;

        // A business needs non-negative capital; INCORP differs by business type only through the entry cost.
        for (int slot = NON_INCORP_SLOT; slot < OPTION_SLOTS; ++slot) slots[slot] = closed_business();
        // Where no business can open, the slots keep the closed_business filler, so store_options
        // still gets a complete set.
        if (business_open(k)) {
            const BusinessBudgets b = business_budgets(m, incomes, k, r);
            slots[NON_INCORP_SLOT] = option_over_shocks(b.non_incorp, sp.n_shock_prob, save(NON_INCORP_SLOT));
            slots[INCORP_ENTERED_SLOT] = option_over_shocks(b.incorp_entering, sp.i_shock_prob, save(INCORP_ENTERED_SLOT));
            slots[INCORP_CONTINUED_SLOT] =
                option_over_shocks(b.incorp_continuing, sp.i_shock_prob, save(INCORP_CONTINUED_SLOT));
        }
        store_options(slots, st.retirement[retirement_index(iter, period, cell, k)]);
    }
}

} // namespace

void solve_retirement_cell(const Model& m, ModelStorage& st, const Prices& prices, int iter, int period, int cell,
                           const PensionPeriod* pension_branch) {
    with_scale_form(m.consumption, [&](const auto& scale) {
        solve_retirement_cell_in(m, st, prices, iter, period, cell, pension_branch, scale);
    });
}

// Periods have to be solved from the last one down, because each cell reads the options stored for
// period + 1 under the same iter. Within one period the cells do not read each other, so their
// order is free.
void solve_retirement_age(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int period) {
    for_each_cell_in_parallel(SOLVER_CELLS,
                              [&](int cell) { solve_retirement_cell(model, storage, prices, iter, period, cell); });
}
