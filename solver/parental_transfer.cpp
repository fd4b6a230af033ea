// v_o(x,k) = sum_s pi_o(s) max_{k',g>=0, k'+g<=c_o(s)} [BETA*EV_7(x'(o),k') + CV_a(g,k) + u(c_o(s) - k' - g)] (docs/model.md)

#include "solver/parental_transfer.h"

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/child_values.h"
#include "solver/search/joint_search.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/saving_search.h"
#include "solver/solution_views.h"
#include "solver/transfer_reach.h"
#include "solver/working_age.h"

namespace {

// For each parent capital k, two joint searches are prepared, one per continuation, and the
// options' shocks run through them. The options go into the working-age solution and the transfers
// into transfer_work under the same iter, cell and k, so that a reader can pair them.
template <typename ScaleForm>
void solve_parental_transfer_cell_in(const Model& m, ModelStorage& st, std::vector<TransferOptions>& transfer_work,
                                     const std::vector<double>& cv, const Prices& prices, int iter, int period,
                                     int cell, const ScaleForm& scale) {
    const CellState c = decompose_solver_cell(cell);
    const CrraUtility& utility = m.utility;
    CareerContinuations cont;
    // The continuations do not depend on k, so one set serves the whole capital loop.
    working_age_continuations(m, st, iter, period, cell, cont);
    const CellIncomes incomes = cell_incomes(m, c, period, prices.wage, prices.interest_rate);
    const int parent = ability_cell(c.em, c.ub, c.ib);

    for (int k = 0; k < CAP; ++k) {
        // The child's family capital is the parent's k: cv[t][k] over the transfers t.
        const double* cv_column = &cv[child_value_index(parent, k, 0)];
        // WORKER and NON_INCORP share their continuation, INCORP has its own.
        PreparedJoint joint[2];
        // The preparation has to be repeated for each k, because the child values change with the
        // parent's capital although the continuation stays the same.
        prepare_joint_search(cont.of(WORKER).value, cv_column, utility, joint[0]);
        prepare_joint_search(cont.of(INCORP).value, cv_column, utility, joint[1]);
        const auto save_and_give = [&](const double cash[SHOCK], int slot, SavingChoice found[SHOCK]) {
            const PreparedJoint& prepared = joint[career_of_slot(slot) == INCORP ? 1 : 0];
            for (int s = 0; s < SHOCK; ++s) {
                const JointSearchResult r = joint_search(cash[s], prepared);
                // The search compares values in the scale form, so the winner is turned back
                // before it is stored. When nothing is affordable, both indices are NO_CHOICE and
                // are passed on as they are.
                found[s] = {scale.back(r.value, r.next_capital), r.next_capital, r.transfer};
            }
        };
        CareerOption slots[OPTION_SLOTS];
        working_options(m, incomes, k, prices.interest_rate, save_and_give, slots);
        store_options(slots, st.working[working_index(iter, period, cell, k)]);
        // The index has no period: transfer_work holds the choices of this one stage.
        store_transfers(slots, transfer_work[transfer_index(iter, cell, k)]);
    }
}

} // namespace

void solve_parental_transfer_cell(const Model& m, ModelStorage& st, std::vector<TransferOptions>& transfer_work,
                                  const std::vector<double>& cv, const Prices& prices, int iter, int period, int cell) {
    with_scale_form(m.consumption, [&](const auto& scale) {
        solve_parental_transfer_cell_in(m, st, transfer_work, cv, prices, iter, period, cell, scale);
    });
}

// Expects cv already divided by the consumption factor, because the searches add it to
// continuations in that form; raw child values would be weighed wrongly against them. The threads
// share cv and only read it.
void solve_parental_transfer_cells(const Model& model, ModelStorage& storage,
                                   std::vector<TransferOptions>& transfer_work, const std::vector<double>& cv,
                                   const Prices& prices, int iter, int period) {
    for_each_cell_in_parallel(SOLVER_CELLS, [&](int cell) {
        solve_parental_transfer_cell(model, storage, transfer_work, cv, prices, iter, period, cell);
    });
}

void solve_parental_transfer(const Model& model, ModelStorage& storage, std::vector<TransferOptions>& transfer_work,
                             const Prices& prices, int iter, int period) {
    // Only the child values some parent's search can reach: the others are never read.
    const std::vector<double> largest_cash = largest_parent_cash(model, prices, period);
    // The bound must come from the prices and period searched below: one formed for lower cash
    // could leave -infinity at a transfer that a parent can afford.
    std::vector<double> cv = child_values(model, storage, iter, &largest_cash);
    // The child values join the continuation in the searches: divided alike (solver/saving_search.h).
    divide_by_factor(model.consumption, cv.data(), static_cast<int>(cv.size()));
    solve_parental_transfer_cells(model, storage, transfer_work, cv, prices, iter, period);
}
