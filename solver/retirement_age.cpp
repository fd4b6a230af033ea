#include "solver/retirement_age.h"

#include "solver/career_budgets.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"

namespace {

constexpr int LAST_PERIOD = AGE - 1;
constexpr int LAST_PERIOD_CHOICE = 4; // stored next-capital index when there is no next period

// Saving out of cash at period p: the whole cash is consumed in the last period.
SearchResult save_or_consume(int period, double cash, const double ev[CAP]) {
    if (period == LAST_PERIOD) return {crra_utility(cash), LAST_PERIOD_CHOICE};
    return capital_search(cash, 0, ev);
}

// A business over its seven productivity shocks, from their budgets.
CareerOption business_option(const double cash[SHOCK], const double prob[SHOCK], int period, const double ev[CAP]) {
    CareerOption result{};
    double best[SHOCK];
    for (int s = 0; s < SHOCK; ++s) {
        const SearchResult found = save_or_consume(period, cash[s], ev);
        best[s] = found.value;
        result.next_capital[s] = found.choice;
    }
    result.value = shock_expectation(best, prob);
    return result;
}

void store(ModelStorage& st, std::size_t element, double value, int career, const int choice[SHOCK]) {
    st.value_retire[element] = value;
    st.career_retire[element] = static_cast<short>(career);
    short* capital = &st.capital_retire[with_shock(element, 0)];
    for (int s = 0; s < SHOCK; ++s) capital[s] = static_cast<short>(choice[s]);
}

} // namespace

void solve_retirement_cell(const ShockProcesses& sp, ModelStorage& st, const SolverPrices& prices, int iter,
                           int period, int cell) {
    const CellState c = decompose_solver_cell(cell);
    const double w = prices.wage;
    const double r = prices.interest_rate;

    // Continuation of the next period by business type carried into it; it does not depend on bus.
    double ev[EXP_BUS_TYPE_RETIRE][CAP] = {};
    if (period < LAST_PERIOD) {
        const double beta = static_cast<double>(ZETA[period - RETIRE_AGE] * BETA);
        for (int t = 0; t < EXP_BUS_TYPE_RETIRE; ++t)
            taste_expectation(&st.value_retire[retire_state(iter, period + 1, cell, t, 0)], sp.consump_n_prob,
                              sp.consump_i_prob, beta, ev[t]);
    }

    const double pension = pension_income(sp.abi_em_grid[c.em], c.edu, w);
    const CellIncomes incomes = cell_incomes(sp, c, period, w);

    for (int k = 0; k < CAP; ++k) {
        const SearchResult kept = save_or_consume(period, retiree_cash_on_hand(k, r, pension), ev[0]);
        CareerOption retire{kept.value, {}, {}};
        for (int s = 0; s < SHOCK; ++s) retire.next_capital[s] = kept.choice;

        // Businesses need non-negative capital; the pension and the NON_INCORP option are the
        // same for every business type carried in, INCORP differs only by the entry cost.
        CareerOption non_incorp = closed_business();
        CareerOption incorp_entering = closed_business();
        CareerOption incorp_continuing = closed_business();
        if (capital_level(k) >= 0) {
            const BusinessBudgets b = business_budgets(incomes, k, r);
            non_incorp = business_option(b.non_incorp, sp.n_shock_prob, period, ev[1]);
            incorp_entering = business_option(b.incorp_entering, sp.i_shock_prob, period, ev[2]);
            incorp_continuing = business_option(b.incorp_continuing, sp.i_shock_prob, period, ev[2]);
        }

        for (int cn = 0; cn < SHOCK; ++cn)
            for (int ci = 0; ci < SHOCK; ++ci) {
                // No business carried in: the pension is the only option.
                store(st, retire_at(iter, period, cell, 0, k, cn, ci), retire.value, RETIRE, retire.next_capital);
                for (int bus = 1; bus < EXP_BUS_TYPE_RETIRE; ++bus) {
                    const CareerOption& incorp = bus == INCORP ? incorp_continuing : incorp_entering;
                    const CareerChoice chosen = career_decision(retire.value, non_incorp.value, incorp.value,
                                                                sp.consump_n_grid[cn], sp.consump_i_grid[ci]);
                    const CareerOption& option = chosen_option(chosen.career, retire, non_incorp, incorp);
                    store(st, retire_at(iter, period, cell, bus, k, cn, ci), chosen.value, chosen.career,
                          option.next_capital);
                }
            }
    }
}

void solve_retirement_age(const ShockProcesses& sp, ModelStorage& storage, const SolverPrices& prices, int iter,
                          int period) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) { solve_retirement_cell(sp, storage, prices, iter, period, cell); });
}
