/*
 * Finds, for one period, the most cash a parent of each ability cell can hold at each capital
 * level, by running the career budgets over educations and income shocks and keeping a running
 * maximum per entry.
 */
#include "solver/transfer_reach.h"

#include <cmath>

#include "model/storage.h"
#include "solver/career_budgets.h"
#include "solver/parallel_cells.h"

namespace {

// The strict > is false for NaN, so such amounts are passed over: starting from -infinity, meeting
// NaN, 5 and 3 leaves 5.
void take_larger(const double cash[SHOCK], double& largest) {
    for (int s = 0; s < SHOCK; ++s)
        if (cash[s] > largest) largest = cash[s];
}

} // namespace

// The cash amounts are those working_options hands the joint search: the
// worker's at every capital level, the businesses' where they are open.
std::vector<double> largest_parent_cash(const Model& m, const Prices& prices, int period) {
    std::vector<double> largest(std::size_t(ABILITY_CELLS) * CAP, -INFINITY);
    const double r = prices.interest_rate;
    for_each_cell_in_parallel(ABILITY_CELLS, [&](int ability) {
        const AbilityState a = decompose_ability_cell(ability);
        for (int edu = 0; edu < EDU; ++edu) {
            const CellIncomes incomes = cell_incomes(m, {edu, a.em, a.ub, a.ib}, period, prices.wage, r);
            for (int k = 0; k < CAP; ++k) {
                // Educations share this entry, so the edu loop has to stay within one task; tasks
                // for different abilities write disjoint runs of CAP entries.
                double& at = largest[std::size_t(ability) * CAP + k];
                double cash[SHOCK];
                worker_budgets(incomes, k, r, cash);
                take_larger(cash, at);
                if (!business_open(k)) continue;
                const BusinessBudgets b = business_budgets(m, incomes, k, r);
                take_larger(b.non_incorp, at);
                take_larger(b.incorp_entering, at);
                take_larger(b.incorp_continuing, at);
            }
        }
    });
    return largest;
}
