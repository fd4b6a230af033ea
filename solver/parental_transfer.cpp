#include "solver/parental_transfer.h"

#include <algorithm>

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"
#include "solver/working_age.h"

namespace {

constexpr int CAPITAL_PAIRS = CAP * CAP;
constexpr double OMEGA_WIDENED = OMEGA; // 0.006000000052154064

} // namespace

double child_value_reference(const ShockProcesses& sp, const ModelStorage& st, int iter, int parent_ability_cell,
                             int m, int n) {
    const AbilityState parent = decompose_ability_cell(parent_ability_cell);
    double sum = 0.0;
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se)
            for (int cem = 0; cem < ABI; ++cem)
                for (int cub = 0; cub < ABI; ++cub)
                    for (int cib = 0; cib < ABI; ++cib) {
                        const double v = school_choice_at(st, sp, iter, ability_cell(cem, cub, cib), m, n, sc, se).value;
                        sum = sum + (((((v * OMEGA_WIDENED) * sp.consump_c_prob[sc]) * sp.consump_e_prob[se]) *
                                      sp.abi_em_trans[parent.em][cem]) * sp.abi_ub_trans[parent.ub][cub]) *
                                        sp.abi_ib_trans[parent.ib][cib];
                    }
    return sum;
}

// All parents at once for one (m, n). Each parent's sum runs over (sC, sE,
// cEM, cUB, cIB), cIB innermost, with the factors applied left to right; the
// partial products ((v*omega)*pC)*pE, then *tEM and *tUB, are the same
// operations on the same operands for every parent that shares them, so
// forming each once leaves every term bit for bit as written.
void child_values_at(const ShockProcesses& sp, const ModelStorage& st, int iter, int m, int n,
                     double out[ABILITY_CELLS]) {
    std::vector<double> gathered(std::size_t(TASTE_PAIRS) * ABILITY_CELLS); // [sC][sE][child cell]
    for (int child = 0; child < ABILITY_CELLS; ++child)
        for (int sc = 0; sc < SHOCK; ++sc)
            for (int se = 0; se < SHOCK; ++se)
                gathered[(sc * SHOCK + se) * ABILITY_CELLS + child] =
                    school_choice_at(st, sp, iter, child, m, n, sc, se).value;
    const double omega = OMEGA_WIDENED;
    for (int parent = 0; parent < ABILITY_CELLS; ++parent) out[parent] = 0.0;
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se) {
            const double* values = &gathered[(sc * SHOCK + se) * ABILITY_CELLS];
            for (int child = 0; child < ABILITY_CELLS; ++child) {
                const AbilityState c = decompose_ability_cell(child);
                const int cem = c.em, cub = c.ub, cib = c.ib;
                const double base = ((values[child] * omega) * sp.consump_c_prob[sc]) * sp.consump_e_prob[se];
                double* acc = out;
                for (int em = 0; em < ABI; ++em) {
                    const double t_em = base * sp.abi_em_trans[em][cem];
                    for (int ub = 0; ub < ABI; ++ub) {
                        const double t_ub = t_em * sp.abi_ub_trans[ub][cub];
                        for (int ib = 0; ib < ABI; ++ib) acc[ib] = acc[ib] + t_ub * sp.abi_ib_trans[ib][cib];
                        acc += ABI;
                    }
                }
            }
        }
}

std::vector<double> child_values(const ShockProcesses& sp, const ModelStorage& st, int iter) {
    std::vector<double> cv(std::size_t(ABILITY_CELLS) * CAPITAL_PAIRS);
    for_each_cell_in_parallel(CAPITAL_PAIRS, [&](int pair) {
        const int m = pair / CAP, n = pair % CAP;
        double by_parent[ABILITY_CELLS];
        child_values_at(sp, st, iter, m, n, by_parent);
        for (int parent = 0; parent < ABILITY_CELLS; ++parent) cv[child_value_index(parent, n, m)] = by_parent[parent];
    });
    return cv;
}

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
