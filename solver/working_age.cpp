// v_o(x,k) = sum_s pi_o(s) max_{0<=k'<=c_o(s)} [u(c_o(s) - k') + BETA*EV_{t+1}(x'(o),k')], V_t = max_o tau_o + v_o (docs/model.md)

#include "solver/working_age.h"

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"

CareerContinuations working_age_continuations(const Model& m, const ModelStorage& st, int iter, int age, int cell) {
    const ShockProcesses& sp = m.sp;
    const CrraUtility& utility = m.utility;
    CareerContinuations c;
    const double beta = m.discount;
    if (age == RETIRE_AGE - 1) {
        const StateOptions* retired = &st.retirement[retirement_index(iter, RETIRE_AGE, cell, 0)];
        for (int bus = 0; bus < CAREER_CHOICES; ++bus)
            build_continuation(retirement_columns(retired, bus), sp, beta, utility, m.consumption, c.by_career[bus]);
        return c;
    }
    const StateOptions* next = &st.working[working_index(iter, age + 1, cell, 0)];
    build_continuation(working_columns(next, 0), sp, beta, utility, m.consumption, c.by_career[WORKER]);
    build_continuation(working_columns(next, 1), sp, beta, utility, m.consumption, c.by_career[INCORP]);
    c.by_career[NON_INCORP] = c.by_career[WORKER];
    return c;
}

void solve_working_age_cell(const Model& m, ModelStorage& st, const Prices& prices, int iter, int age, int cell) {
    const CareerContinuations cont = working_age_continuations(m, st, iter, age, cell);
    const CellIncomes incomes = cell_incomes(m, decompose_solver_cell(cell), age, prices.wage, prices.interest_rate);
    ShockHints hints[OPTION_SLOTS];
    const auto save = [&](const double cash[SHOCK], int slot, SavingChoice found[SHOCK]) {
        search_savings(cash, 0, cont.by_career[career_of_slot(slot)], m.consumption, hints[slot], found);
    };
    for (int k = 0; k < CAP; ++k) {
        CareerOption slots[OPTION_SLOTS];
        working_options(m, incomes, k, prices.interest_rate, save, slots);
        store_options(slots, st.working[working_index(iter, age, cell, k)]);
    }
}

void solve_working_age(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int age) {
    for_each_cell_in_parallel(SOLVER_CELLS,
                              [&](int cell) { solve_working_age_cell(model, storage, prices, iter, age, cell); });
}
