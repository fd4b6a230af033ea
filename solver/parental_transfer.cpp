#include "solver/parental_transfer.h"

#include <algorithm>

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/child_values.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"
#include "solver/working_age.h"

JointChoice joint_search(double cash, const double ev[CAP], const double* cv_column, int cv_stride) {
    JointChoice best{INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE};
    // The utility of ((cash - k') - t) for a given k' + t is reused only when
    // the argument is the same double, so every value is the one pow gives.
    double cached_argument[2 * CAP];
    double cached_utility[2 * CAP];
    std::fill(cached_argument, cached_argument + 2 * CAP, -1.0);
    for (int next = 0; cash >= static_cast<double>(next) && next <= CAP_MAX_TEST; next += 10000) {
        const double remaining = cash - next;
        const int next_index = (next + 60000) / 10000;
        for (int t = 0; remaining >= static_cast<double>(t) && t <= CAP_MAX_TEST; t += 10000) {
            const double argument = remaining - t;
            const int slot = (next + t) / 10000;
            double utility;
            if (argument == cached_argument[slot]) {
                utility = cached_utility[slot];
            } else {
                utility = crra_utility(argument);
                cached_argument[slot] = argument;
                cached_utility[slot] = utility;
            }
            const int transfer_index = (t + 60000) / 10000;
            const double v = ev[next_index] + (cv_column[transfer_index * cv_stride] + utility);
            if (v > best.value) best = {v, next_index, transfer_index};
        }
    }
    return best;
}

void solve_parental_transfer_cell(const ShockProcesses& sp, ModelStorage& st,
                                  std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                  const SolverPrices& prices, int iter, int period, int cell) {
    const CellState c = decompose_solver_cell(cell);
    const CareerContinuations cont = working_age_continuations(sp, st, iter, period, cell);
    const CellIncomes incomes = cell_incomes(sp, c, period, prices.wage);
    const int parent = ability_cell(c.em, c.ub, c.ib);

    for (int k = 0; k < CAP; ++k) {
        // The child's family capital is the parent's k: cv[t][k] over the transfers t.
        const double* cv_column = &cv[child_value_index(parent, k, 0)];
        const auto save_and_give = [&](double cash, int career) {
            const JointChoice found = joint_search(cash, cont.by_career[career].ev, cv_column, 1);
            return SavingChoice{found.value, found.next_capital, found.transfer};
        };
        CareerOption slots[OPTION_SLOTS];
        working_options(sp, incomes, k, prices.interest_rate, save_and_give, slots);
        store_options(slots, st.working[working_index(iter, period, cell, k)]);
        store_transfers(slots, transfer_work[transfer_index(iter, cell, k)]);
    }
}

void solve_parental_transfer_cells(const ShockProcesses& sp, ModelStorage& storage,
                                   std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                   const SolverPrices& prices, int iter, int period) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) {
        solve_parental_transfer_cell(sp, storage, transfer_work, cv, prices, iter, period, cell);
    });
}

void solve_parental_transfer(const ShockProcesses& sp, ModelStorage& storage, std::vector<TransferOptions>& transfer_work,
                             const SolverPrices& prices, int iter, int period) {
    const std::vector<double> cv = child_values(sp, storage, iter);
    solve_parental_transfer_cells(sp, storage, transfer_work, cv, prices, iter, period);
}
