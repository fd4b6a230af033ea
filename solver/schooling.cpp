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
    build_continuation(working_columns(period_one, 0), sp, m.discount, m.utility, m.consumption, out);
}

// One school's saving searches at every family capital level of one own capital level.
template <typename ScaleForm>
struct SchoolSearches {
    const Model& m;
    int edu;
    const PreparedContinuation& next;
    int em;
    double r, subsidy;
    ScaleForm scale;
    int hint[CAP];
    SearchResult found[CAP];

    SchoolSearches(const Model& model, int school, const PreparedContinuation& continuation, int em_index,
                   double interest_rate, double college_subsidy, const ScaleForm& scale_form)
        : m(model), edu(school), next(continuation), em(em_index), r(interest_rate), subsidy(college_subsidy),
          scale(scale_form) {}

    void search_level(int own) {
        const int lowest_next_capital = static_cast<int>(CAP_MIN); // a student may leave school in debt
        double cash[CAP];
        for (int family = 0; family < CAP; ++family)
            cash[family] = school_cash_on_hand(m, edu, own, family, em, r, subsidy);
        if (own == 0) {
            int last = NO_CHOICE;
            for (int family = 0; family < CAP; ++family)
                last = (found[family] = capital_search(cash[family], lowest_next_capital, next, last)).choice;
        } else {
            capital_searches(cash, CAP, lowest_next_capital, next, hint, found);
        }
        for (int family = 0; family < CAP; ++family) {
            hint[family] = found[family].choice;
            found[family].value = scale.back(found[family].value, found[family].choice);
        }
    }
};

template <typename ScaleForm>
void solve_schooling_cell_in(const Model& m, ModelStorage& st, double r, double subsidy, int iter, int cell,
                             const ScaleForm& scale) {
    const ShockProcesses& sp = m.sp;
    const AbilityState a = decompose_ability_cell(cell);
    const Education& admission = m.parameters.education;

    PreparedContinuation college_next, elite_next;
    graduate_continuation(m, st, iter, COLLEGE, a, college_next);
    graduate_continuation(m, st, iter, ELITE, a, elite_next);
    const StateOptions* first_period = &st.working[working_index(iter, 0, solver_cell(NO_COLLEGE, a.em, a.ub, a.ib), 0)];

    // Each school's searches of one own capital level go as one batch, each
    // hinted by the same family's choice at the own level below; those of the
    // lowest level by the family before it, one at a time. A hint changes only
    // how much a search screens, never what it finds.
    SchoolSearches<ScaleForm> college(m, COLLEGE, college_next, a.em, r, subsidy, scale);
    SchoolSearches<ScaleForm> elite(m, ELITE, elite_next, a.em, r, subsidy, scale);
    for (int own = 0; own < CAP; ++own) {
        st.no_college_value[no_college_index(iter, cell, own)] = no_college_value(sp, first_period[own]);
        college.search_level(own);
        elite.search_level(own);
        for (int family = 0; family < CAP; ++family) {
            // A school that does not admit this ability is worth -9999; the searched index stays.
            const double college_value =
                a.em < admission.lowest_college_ability ? INFEASIBLE_VALUE : college.found[family].value;
            const double elite_value = a.em < admission.lowest_elite_ability ? INFEASIBLE_VALUE : elite.found[family].value;
            st.schooling[schooling_index(iter, cell, own, family)] = {
                college_value, elite_value, static_cast<CapitalIndex>(college.found[family].choice),
                static_cast<CapitalIndex>(elite.found[family].choice)};
        }
    }
}

} // namespace

void solve_schooling_cell(const Model& m, ModelStorage& st, double r, double subsidy, int iter, int cell) {
    with_scale_form(m.consumption,
                    [&](const auto& scale) { solve_schooling_cell_in(m, st, r, subsidy, iter, cell, scale); });
}

void solve_schooling(const Model& model, ModelStorage& storage, double interest_rate, double subsidy, int iter) {
    for_each_cell_in_parallel(ABILITY_CELLS,
                              [&](int cell) { solve_schooling_cell(model, storage, interest_rate, subsidy, iter, cell); });
}
