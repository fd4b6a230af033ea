// v_o(x,k) = sum_s pi_o(s) max_{0<=k'<=c_o(s)} [u(c_o(s) - k') + BETA*EV_{t+1}(x'(o),k')], V_t = max_o tau_o + v_o (docs/model.md)

#include "solver/working_age.h"

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"

void working_age_continuations(const Model& m, const ModelStorage& st, int iter, int age, int cell,
                               CareerContinuations& out, const PreparedContinuation* worker_into_retirement) {
    const ShockProcesses& sp = m.sp;
    const CrraUtility& utility = m.utility;
    const double beta = m.discount;
    // Each pointer starts at its own slot and is redirected below where a continuation is shared
    // or given; of() dereferences it without a null check.
    for (int career = 0; career < CAREER_CHOICES; ++career) out.by_career[career] = &out.built[career];
    if (age == RETIRE_AGE - 1) {
        const StateOptions* retired = &st.retirement[retirement_index(iter, RETIRE_AGE, cell, 0)];
        for (int bus = 0; bus < CAREER_CHOICES; ++bus) {
            if (bus == WORKER && worker_into_retirement != nullptr) {
                // Only the address is kept, so the given continuation must outlive out.
                out.by_career[WORKER] = worker_into_retirement;
                continue;
            }
            build_continuation(retirement_columns(retired, bus), sp, beta, utility, m.consumption, out.built[bus]);
        }
        return;
    }
    // Reads the stored options of age + 1, which must therefore be solved before this age.
    const StateOptions* next = &st.working[working_index(iter, age + 1, cell, 0)];
    build_continuation(working_columns(next, 0), sp, beta, utility, m.consumption, out.built[WORKER]);
    build_continuation(working_columns(next, 1), sp, beta, utility, m.consumption, out.built[INCORP]);
    // built[NON_INCORP] stays as constructed here, so readers have to go through of() rather than
    // index built.
    out.by_career[NON_INCORP] = &out.built[WORKER];
}

namespace {

template <typename ScaleForm>
void solve_working_age_cell_in(const Model& m, ModelStorage& st, const Prices& prices, int iter, int age, int cell,
                               const PreparedContinuation* worker_into_retirement, const ScaleForm& scale) {
    CareerContinuations cont;
    working_age_continuations(m, st, iter, age, cell, cont, worker_into_retirement);
    const CellIncomes incomes = cell_incomes(m, decompose_solver_cell(cell), age, prices.wage, prices.interest_rate);
    // One record per option slot, declared outside the capital loop: a slot's searches at k and k
    // + 1 use the same one, and different slots do not mix.
    ShockHints hints[OPTION_SLOTS];
    // Hints go by slot but continuations by career, because what follows a choice depends on the
    // career chosen, not on how it was entered.
    const auto save = [&](const double cash[SHOCK], int slot, SavingChoice found[SHOCK]) {
        search_savings(cash, 0, cont.of(career_of_slot(slot)), scale, hints[slot], found);
    };
    for (int k = 0; k < CAP; ++k) {
        CareerOption slots[OPTION_SLOTS];
        working_options(m, incomes, k, prices.interest_rate, save, slots);
        store_options(slots, st.working[working_index(iter, age, cell, k)]);
    }
}

} // namespace

// The scale form is settled once here and becomes a template argument, so the loops over capital
// and shocks inside do not choose it again.
void solve_working_age_cell(const Model& m, ModelStorage& st, const Prices& prices, int iter, int age, int cell,
                            const PreparedContinuation* worker_into_retirement) {
    with_scale_form(m.consumption, [&](const auto& scale) {
        solve_working_age_cell_in(m, st, prices, iter, age, cell, worker_into_retirement, scale);
    });
}

// Cells can run in any order, since each writes its own states of this age and reads only later
// periods. No worker continuation is passed, so at RETIRE_AGE - 1 each cell builds its own.
void solve_working_age(const Model& model, ModelStorage& storage, const Prices& prices, int iter, int age) {
    for_each_cell_in_parallel(SOLVER_CELLS,
                              [&](int cell) { solve_working_age_cell(model, storage, prices, iter, age, cell); });
}
