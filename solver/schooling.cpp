#include "solver/schooling.h"

#include "solver/parallel_cells.h"
#include "solver/payoffs.h"

namespace {

// Expected period-0 value of starting work at once, over the two business taste shocks.
double no_college_value(const double* block, const double pn[SHOCK], const double pi[SHOCK]) {
    double sum = 0.0;
    for (int s1 = 0; s1 < SHOCK; ++s1)
        for (int s2 = 0; s2 < SHOCK; ++s2) sum = sum + (block[s1 * SHOCK + s2] * pn[s1]) * pi[s2];
    return sum;
}

} // namespace

void solve_schooling_cell(const ShockProcesses& sp, ModelStorage& st, double r, double sweep, int iter, int cell) {
    const int em = cell / (ABI * ABI), ub = (cell / ABI) % ABI, ib = cell % ABI;
    const int min_capital = static_cast<int>(CAP_MIN); // a student may leave school in debt

    // Graduates enter period 1 with flag 0; the school period is discounted once.
    double ev_college[CAP], ev_elite[CAP];
    taste_expectation(&st.value_work[work_state(iter, 1, solver_cell(COLLEGE, em, ub, ib), 0, 0)], sp.consump_n_prob,
                      sp.consump_i_prob, BETA, ev_college);
    taste_expectation(&st.value_work[work_state(iter, 1, solver_cell(ELITE, em, ub, ib), 0, 0)], sp.consump_n_prob,
                      sp.consump_i_prob, BETA, ev_elite);

    for (int m = 0; m < CAP; ++m) {
        const double v_no_college =
            no_college_value(&st.value_work[work_state(iter, 0, solver_cell(NO_COLLEGE, em, ub, ib), 0, m)],
                             sp.consump_n_prob, sp.consump_i_prob);
        for (int n = 0; n < CAP; ++n) {
            SearchResult college = capital_search(school_cash_on_hand(COLLEGE, m, n, em, r, sweep), min_capital, ev_college);
            if (em == 0) college.value = INFEASIBLE_VALUE; // admission bar; the searched index stays
            SearchResult elite = capital_search(school_cash_on_hand(ELITE, m, n, em, r, sweep), min_capital, ev_elite);
            if (em <= 1) elite.value = INFEASIBLE_VALUE;

            const std::size_t block = school_state(iter, cell, m, n);
            for (int cc = 0; cc < SHOCK; ++cc)
                for (int ce = 0; ce < SHOCK; ++ce) {
                    const double vc = sp.consump_c_grid[cc] + college.value;
                    const double ve = sp.consump_e_grid[ce] + elite.value;
                    // Ties between not studying and a school go to the school, between the schools to ELITE.
                    short edu = ELITE;
                    double value = ve;
                    int capital = elite.choice;
                    if (v_no_college > vc && v_no_college > ve) {
                        edu = NO_COLLEGE, value = v_no_college, capital = NO_CHOICE;
                    } else if (vc > ve) {
                        edu = COLLEGE, value = vc, capital = college.choice;
                    }
                    const std::size_t element = block + cc * SHOCK + ce;
                    st.value_school[element] = value;
                    st.edu_school[element] = edu;
                    st.capital_school[element] = static_cast<short>(capital);
                }
        }
    }
}

void solve_schooling(const ShockProcesses& sp, ModelStorage& storage, double interest_rate, double sweep, int iter) {
    for_each_cell_in_parallel(ABILITY_CELLS, [&](int cell) { solve_schooling_cell(sp, storage, interest_rate, sweep, iter, cell); });
}
