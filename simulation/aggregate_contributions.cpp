/*
 * Adds one lived person-period to the running totals, branching on the career in its outcome:
 * school first, then worker or pension, and business for whatever remains. It reads income,
 * capital and shock indices from the person's record, so the step that fills them has to run
 * before it.
 */
#include "simulation/aggregate_contributions.h"

#include "solver/payoffs.h"

void add_period_contributions(Aggregates& totals, const PersonRecord& p, int t, const PeriodOutcome& outcome,
                              const Model& m, double tax_rate, double subsidy, OwnerCapital owner_capital) {
    const double own_capital = capital_level(p.cap_idx[t]);
    if (outcome.career == -1) { // school period
        totals.agg_capital += own_capital;
        if (p.edu == COLLEGE) totals.agg_subsidy += subsidy * m.parameters.education.college_cost;
        return;
    }
    // WORKER and RETIRE share the code 0; the age tells them apart.
    if (outcome.career == WORKER) {
        totals.agg_capital += own_capital;
        if (t < RETIRE_AGE) {
            totals.agg_labour +=
                efficiency_units(m, m.sp.abi_em_grid[p.abi_em_idx], p.edu, t, m.sp.w_shock_grid[p.w_shock_idx[t]]);
            // Dividing by 1 - tax_rate undoes the tax: an income of 80 at a rate of 0.2 counts as
            // 100.
            totals.agg_gross_earnings += p.income[t] / (1.0 - tax_rate);
        }
        return;
    }
    // With own capital 30 and business capital 50, this branch adds -20 and the other adds 20.
    if (owner_capital == OwnerCapital::own_minus_business)
        totals.agg_capital += own_capital - outcome.business_capital;
    else
        totals.agg_capital += outcome.business_capital - own_capital;
}
