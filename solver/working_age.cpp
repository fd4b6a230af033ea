#include "solver/working_age.h"

#include "solver/career_budgets.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"

namespace {

CareerOption career_option(const double cash[SHOCK], const double prob[SHOCK], const double ev[CAP]) {
    CareerOption option{};
    double best[SHOCK];
    for (int s = 0; s < SHOCK; ++s) {
        const SearchResult found = capital_search(cash[s], 0, ev);
        best[s] = found.value;
        option.next_capital[s] = found.choice;
    }
    option.value = shock_expectation(best, prob);
    return option;
}

} // namespace

void store_career_choices(const ShockProcesses& sp, ModelStorage& st, short* transfer_work, int iter, int age,
                          int cell, int k, const CareerOption& worker, const CareerOption& non_incorp,
                          const CareerOption incorp_by_flag[EXP_BUS_TYPE]) {
    for (int x = 0; x < EXP_BUS_TYPE; ++x)
        for (int cn = 0; cn < SHOCK; ++cn)
            for (int ci = 0; ci < SHOCK; ++ci) {
                const CareerChoice chosen = career_decision(worker.value, non_incorp.value, incorp_by_flag[x].value,
                                                            sp.consump_n_grid[cn], sp.consump_i_grid[ci]);
                const CareerOption& option = chosen_option(chosen.career, worker, non_incorp, incorp_by_flag[x]);
                const std::size_t element = work_at(iter, age, cell, x, k, cn, ci);
                st.value_work[element] = chosen.value;
                st.career_work[element] = static_cast<short>(chosen.career);
                short* capital = &st.capital_work[with_shock(element, 0)];
                for (int s = 0; s < SHOCK; ++s) capital[s] = static_cast<short>(option.next_capital[s]);
                if (transfer_work == nullptr) continue;
                short* transfer = transfer_work + transfer_at(iter, cell, x, k, cn, ci, 0);
                for (int s = 0; s < SHOCK; ++s) transfer[s] = static_cast<short>(option.transfer[s]);
            }
}

CareerContinuations working_age_continuations(const ShockProcesses& sp, const ModelStorage& st, int iter, int age,
                                              int cell) {
    CareerContinuations c{};
    const double beta = BETA;
    if (age == RETIRE_AGE - 1) {
        // Into retirement: the business type carried into period 9 is the career chosen now.
        for (int b = 0; b < CAREER_CHOICES; ++b)
            taste_expectation(&st.value_retire[retire_state(iter, RETIRE_AGE, cell, b, 0)], sp.consump_n_prob,
                              sp.consump_i_prob, beta, c.ev[b]);
        return c;
    }
    // WORKER and NON_INCORP continue with flag 0, INCORP with flag 1.
    taste_expectation(&st.value_work[work_state(iter, age + 1, cell, 0, 0)], sp.consump_n_prob, sp.consump_i_prob,
                      beta, c.ev[WORKER]);
    taste_expectation(&st.value_work[work_state(iter, age + 1, cell, 1, 0)], sp.consump_n_prob, sp.consump_i_prob,
                      beta, c.ev[INCORP]);
    for (int i = 0; i < CAP; ++i) c.ev[NON_INCORP][i] = c.ev[WORKER][i];
    return c;
}

void solve_working_age_cell(const ShockProcesses& sp, ModelStorage& st, const SolverPrices& prices, int iter, int age,
                            int cell) {
    const double r = prices.interest_rate;
    const CareerContinuations cont = working_age_continuations(sp, st, iter, age, cell);
    const CellIncomes incomes = cell_incomes(sp, decompose_solver_cell(cell), age, prices.wage);

    for (int k = 0; k < CAP; ++k) {
        double cash[SHOCK];
        worker_budgets(incomes, k, r, cash);
        const CareerOption worker = career_option(cash, sp.w_shock_prob, cont.ev[WORKER]);

        // The flag x only moves the INCORP entry cost; WORKER and NON_INCORP are shared by both flags.
        CareerOption non_incorp = closed_business();
        CareerOption incorp_by_flag[EXP_BUS_TYPE] = {closed_business(), closed_business()};
        if (capital_level(k) >= 0) {
            const BusinessBudgets b = business_budgets(incomes, k, r);
            non_incorp = career_option(b.non_incorp, sp.n_shock_prob, cont.ev[NON_INCORP]);
            incorp_by_flag[0] = career_option(b.incorp_entering, sp.i_shock_prob, cont.ev[INCORP]);
            incorp_by_flag[1] = career_option(b.incorp_continuing, sp.i_shock_prob, cont.ev[INCORP]);
        }

        store_career_choices(sp, st, nullptr, iter, age, cell, k, worker, non_incorp, incorp_by_flag);
    }
}

void solve_working_age(const ShockProcesses& sp, ModelStorage& storage, const SolverPrices& prices, int iter, int age) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) { solve_working_age_cell(sp, storage, prices, iter, age, cell); });
}
