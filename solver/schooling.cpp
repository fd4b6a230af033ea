// S(m,n) = max{v_NC(m), tau_C + max_{k'>=CAP_MIN} [u(c_C(m,n) - k') + BETA*EV_1(COLLEGE,k')], tau_E + the same for ELITE} (docs/model.md)

#include "solver/schooling.h"

#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/saving_search.h"
#include "solver/solution_views.h"

namespace {

// Expected period-0 value of starting work at once, over the two business
// taste shocks; period 0 is the first working period, so nothing is discounted.
double no_college_value(const ShockProcesses& sp, const StateOptions& first_period) {
    double sum = 0.0;
    for (int s1 = 0; s1 < SHOCK; ++s1)
        for (int s2 = 0; s2 < SHOCK; ++s2)
            sum = sum + (working_choice(first_period, 0, sp.consump_n_grid[s1], sp.consump_i_grid[s2]).value *
                         sp.consump_n_prob[s1]) * sp.consump_i_prob[s2];
    return sum;
}

// Graduates enter period 1 with flag 0; the school period is discounted once.
void graduate_continuation(const Model& m, const ModelStorage& st, int iter, int edu, const AbilityState& a,
                           PreparedContinuation& out) {
    const ShockProcesses& sp = m.sp;
    const StateOptions* period_one = &st.working[working_index(iter, 1, solver_cell(edu, a.em, a.ub, a.ib), 0)];
    build_continuation(working_columns(period_one, 0), sp, m.discount, m.utility, out);
}

} // namespace

void solve_schooling_cell(const Model& m, ModelStorage& st, double r, double subsidy, int iter, int cell) {
    const ShockProcesses& sp = m.sp;
    const AbilityState a = decompose_ability_cell(cell);
    const int lowest_next_capital = static_cast<int>(CAP_MIN); // a student may leave school in debt
    const Education& admission = m.parameters.education;

    PreparedContinuation college_next, elite_next;
    graduate_continuation(m, st, iter, COLLEGE, a, college_next);
    graduate_continuation(m, st, iter, ELITE, a, elite_next);
    const StateOptions* first_period = &st.working[working_index(iter, 0, solver_cell(NO_COLLEGE, a.em, a.ub, a.ib), 0)];

    int college_hint = NO_CHOICE, elite_hint = NO_CHOICE; // the last choice of each school
    for (int own = 0; own < CAP; ++own) {
        st.no_college_value[no_college_index(iter, cell, own)] = no_college_value(sp, first_period[own]);
        for (int family = 0; family < CAP; ++family) {
            SavingChoice college =
                search_saving(school_cash_on_hand(m, COLLEGE, own, family, a.em, r, subsidy), lowest_next_capital,
                              college_next, college_hint);
            if (a.em < admission.lowest_college_ability) college.value = INFEASIBLE_VALUE; // the searched index stays
            SavingChoice elite =
                search_saving(school_cash_on_hand(m, ELITE, own, family, a.em, r, subsidy), lowest_next_capital,
                              elite_next, elite_hint);
            if (a.em < admission.lowest_elite_ability) elite.value = INFEASIBLE_VALUE;
            st.schooling[schooling_index(iter, cell, own, family)] = {college.value, elite.value,
                                                              static_cast<CapitalIndex>(college.next_capital),
                                                              static_cast<CapitalIndex>(elite.next_capital)};
        }
    }
}

void solve_schooling(const Model& model, ModelStorage& storage, double interest_rate, double subsidy, int iter) {
    for_each_cell_in_parallel(ABILITY_CELLS,
                              [&](int cell) { solve_schooling_cell(model, storage, interest_rate, subsidy, iter, cell); });
}
