#include "simulation/gen1_simulation.h"

#include "simulation/aggregate_contributions.h"
#include "simulation/person_period_step.h"
#include "simulation/population_draws.h"

Gen1Result simulate_gen1(const ShockProcesses& sp, const ModelStorage& storage, const Prices& prices, double sweep,
                         OwnerCapital owner_capital, Population& gen1) {
    draw_gen1_population(sp, gen1);
    Gen1Result result;
    const double w = prices.wage;
    const double r = prices.interest_rate;
    const auto count_and_add = [&](const PersonRecord& p, int t, const PeriodOutcome& outcome) {
        result.no_choice_fallbacks += outcome.no_choice ? 1 : 0;
        add_period_contributions(result.aggregates, p, t, outcome, sp, prices.tax_rate, sweep, owner_capital);
    };

    // Education and period 0 for everyone first: the sums follow this order.
    for (PersonRecord& p : gen1) count_and_add(p, 0, live_first_period(p, storage, sp, w, r));

    for (PersonRecord& p : gen1) {
        for (int t = 1; t < RETIRE_AGE; ++t) {
            const bool retirement_follows = t == RETIRE_AGE - 1;
            count_and_add(p, t, live_working_period(p, t, storage, sp, w, r, retirement_follows));
        }
    }

    for (PersonRecord& p : gen1) {
        for (int t = RETIRE_AGE; t < AGE; ++t) {
            if (!survives(p, t)) {
                p.career[t] = -1; // nothing else of the period is written
                continue;
            }
            const int bus = p.bus_type[t - 1];
            count_and_add(p, t, take_retirement_period(p, t, bus, retirement_policy_at(storage, p, t, bus), sp, w, r));
        }
    }
    return result;
}
