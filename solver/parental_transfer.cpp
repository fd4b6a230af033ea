#include "solver/parental_transfer.h"

#include <algorithm>

#include "solver/career_budgets.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/working_age.h"

namespace {

constexpr int CAPITAL_PAIRS = CAP * CAP;

CareerOption transfer_option(const double cash[SHOCK], const double prob[SHOCK], const double ev[CAP],
                               const double* cv_column) {
    CareerOption option{};
    double best[SHOCK];
    for (int s = 0; s < SHOCK; ++s) {
        const JointChoice found = joint_search(cash[s], ev, cv_column, CAP);
        best[s] = found.value;
        option.next_capital[s] = found.next_capital;
        option.transfer[s] = found.transfer;
    }
    option.value = shock_expectation(best, prob);
    return option;
}

} // namespace

double child_value_reference(const ShockProcesses& sp, const std::vector<double>& value_school, int iter,
                             int parent_ability_cell, int m, int n) {
    const int em = parent_ability_cell / (ABI * ABI), ub = (parent_ability_cell / ABI) % ABI, ib = parent_ability_cell % ABI;
    double sum = 0.0;
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se)
            for (int cem = 0; cem < ABI; ++cem)
                for (int cub = 0; cub < ABI; ++cub)
                    for (int cib = 0; cib < ABI; ++cib)
                        sum = sum + (((((value_school[school_at(iter, ability_cell(cem, cub, cib), m, n, sc, se)] *
                                         0.006000000052154064) * sp.consump_c_prob[sc]) * sp.consump_e_prob[se]) *
                                       sp.abi_em_trans[em][cem]) * sp.abi_ub_trans[ub][cub]) * sp.abi_ib_trans[ib][cib];
    return sum;
}

// All parents at once for one (m, n). Each parent's sum runs over (sC, sE,
// cEM, cUB, cIB), cIB innermost, with the factors applied left to right; the
// partial products ((v*omega)*pC)*pE, then *tEM and *tUB, are the same
// operations on the same operands for every parent that shares them, so
// forming each once leaves every term bit for bit as written.
void child_values_at(const ShockProcesses& sp, const std::vector<double>& value_school, int iter, int m, int n,
                     double out[ABILITY_CELLS]) {
    std::vector<double> gathered(std::size_t(TASTE_PAIRS) * ABILITY_CELLS); // [sC][sE][child cell]
    for (int child = 0; child < ABILITY_CELLS; ++child) {
        const double* block = &value_school[school_state(iter, child, m, n)];
        for (int pair = 0; pair < TASTE_PAIRS; ++pair) gathered[pair * ABILITY_CELLS + child] = block[pair];
    }
    const double omega = OMEGA;
    for (int parent = 0; parent < ABILITY_CELLS; ++parent) out[parent] = 0.0;
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se) {
            const double* values = &gathered[(sc * SHOCK + se) * ABILITY_CELLS];
            for (int child = 0; child < ABILITY_CELLS; ++child) {
                const int cem = child / (ABI * ABI), cub = (child / ABI) % ABI, cib = child % ABI;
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

std::vector<double> child_values(const ShockProcesses& sp, const std::vector<double>& value_school, int iter) {
    std::vector<double> cv(std::size_t(ABILITY_CELLS) * CAPITAL_PAIRS);
    for_each_cell_in_parallel(CAPITAL_PAIRS, [&](int pair) {
        double by_parent[ABILITY_CELLS];
        child_values_at(sp, value_school, iter, pair / CAP, pair % CAP, by_parent);
        for (int parent = 0; parent < ABILITY_CELLS; ++parent)
            cv[std::size_t(parent) * CAPITAL_PAIRS + pair] = by_parent[parent];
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

void solve_parental_transfer_cell(const ShockProcesses& sp, ModelStorage& st, std::vector<short>& transfer_work,
                                  const std::vector<double>& cv, const SolverPrices& prices, int iter, int period,
                                  int cell) {
    const CellState c = decompose_solver_cell(cell);
    const double r = prices.interest_rate;
    const CareerContinuations cont = working_age_continuations(sp, st, iter, period, cell);
    const CellIncomes incomes = cell_incomes(sp, c, period, prices.wage);
    const double* cv_cell = &cv[std::size_t(ability_cell(c.em, c.ub, c.ib)) * CAPITAL_PAIRS];

    for (int k = 0; k < CAP; ++k) {
        const double* cv_column = cv_cell + k; // cv[t][k]: the family capital is the parent's k
        double cash[SHOCK];
        worker_budgets(incomes, k, r, cash);
        const CareerOption worker = transfer_option(cash, sp.w_shock_prob, cont.ev[WORKER], cv_column);

        CareerOption non_incorp = closed_business();
        CareerOption incorp_by_flag[EXP_BUS_TYPE] = {closed_business(), closed_business()};
        if (capital_level(k) >= 0) {
            const BusinessBudgets b = business_budgets(incomes, k, r);
            non_incorp = transfer_option(b.non_incorp, sp.n_shock_prob, cont.ev[NON_INCORP], cv_column);
            incorp_by_flag[0] = transfer_option(b.incorp_entering, sp.i_shock_prob, cont.ev[INCORP], cv_column);
            incorp_by_flag[1] = transfer_option(b.incorp_continuing, sp.i_shock_prob, cont.ev[INCORP], cv_column);
        }

        store_career_choices(sp, st, transfer_work.data(), iter, period, cell, k, worker, non_incorp, incorp_by_flag);
    }
}

void solve_parental_transfer_cells(const ShockProcesses& sp, ModelStorage& storage, std::vector<short>& transfer_work,
                                   const std::vector<double>& cv, const SolverPrices& prices, int iter, int period) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) {
        solve_parental_transfer_cell(sp, storage, transfer_work, cv, prices, iter, period, cell);
    });
}

void solve_parental_transfer(const ShockProcesses& sp, ModelStorage& storage, std::vector<short>& transfer_work,
                             const SolverPrices& prices, int iter, int period) {
    const std::vector<double> cv = child_values(sp, storage.value_school, iter);
    solve_parental_transfer_cells(sp, storage, transfer_work, cv, prices, iter, period);
}
