#include "simulation/gen1_simulation.h"

#include <memory>
#include <vector>

#include "simulation/aggregate_contributions.h"
#include "simulation/person_period_step.h"

namespace {

// What one person-period adds to the aggregates, as a plain record: an array
// of them is made without being filled, each entry is written by the thread
// that lives the person.
struct PeriodTotals {
    double agg_capital, agg_labour, agg_gross_earnings, agg_subsidy;
};
PeriodTotals totals_of(const Aggregates& a) { return {a.agg_capital, a.agg_labour, a.agg_gross_earnings, a.agg_subsidy}; }

// Life of person p; contributions[t] receives what period t adds to the
// aggregates, 0 where the period is not lived.
long live_person(PersonRecord& p, const Model& m, const ModelStorage& storage, const Prices& prices,
                 double subsidy, OwnerCapital owner_capital, PeriodTotals contributions[AGE]) {
    const double w = prices.wage;
    const double r = prices.interest_rate;
    long fallbacks = 0;
    const auto count_and_add = [&](int t, const PeriodOutcome& outcome) {
        fallbacks += outcome.no_choice ? 1 : 0;
        Aggregates period;
        add_period_contributions(period, p, t, outcome, m, prices.tax_rate, subsidy, owner_capital);
        contributions[t] = totals_of(period);
    };
    count_and_add(0, live_first_period(p, storage, m, w, r));
    for (int t = 1; t < RETIRE_AGE; ++t) count_and_add(t, live_working_period(p, t, storage, m, w, r, t == RETIRE_AGE - 1));
    for (int t = RETIRE_AGE; t < AGE; ++t) {
        if (!survives(m, p, t)) {
            p.career[t] = -1; // nothing else of the period is written, nothing is added
            contributions[t] = totals_of(Aggregates{});
            continue;
        }
        count_and_add(t, live_retirement_period(p, t, storage, m, w, r));
    }
    return fallbacks;
}

// Adds one person-period's contributions. Each is 0.0 plus the period's own
// terms, and a sum that starts at +0.0 is never -0.0, so adding a
// contribution gives the same bits as adding its terms directly.
void add(Aggregates& totals, const PeriodTotals& period) {
    totals.agg_capital += period.agg_capital;
    totals.agg_labour += period.agg_labour;
    totals.agg_gross_earnings += period.agg_gross_earnings;
    totals.agg_subsidy += period.agg_subsidy;
}

} // namespace

Gen1Result simulate_gen1(const Model& m, const ModelStorage& storage, const Prices& prices, double subsidy,
                         OwnerCapital owner_capital, const Population& drawn, Population& gen1) {
    const long people = static_cast<long>(drawn.size());
    gen1.resize(drawn.size());
    // Made before the region, filled in it: each person's copy of the draws and
    // contributions come from the thread that lives it, and people are handed
    // out in small chunks, as their lives differ in length.
    std::unique_ptr<PeriodTotals[]> contributions(new PeriodTotals[drawn.size() * AGE]);
    std::vector<long> fallbacks(gen1.size(), 0);
#pragma omp parallel for schedule(dynamic, 32)
    for (long i = 0; i < people; ++i) {
        gen1[i] = drawn[i];
        fallbacks[i] = live_person(gen1[i], m, storage, prices, subsidy, owner_capital, &contributions[i * AGE]);
    }

    Gen1Result result;
    for (long i = 0; i < people; ++i) add(result.aggregates, contributions[i * AGE]);
    for (long i = 0; i < people; ++i)
        for (int t = 1; t < RETIRE_AGE; ++t) add(result.aggregates, contributions[i * AGE + t]);
    for (long i = 0; i < people; ++i)
        for (int t = RETIRE_AGE; t < AGE; ++t) add(result.aggregates, contributions[i * AGE + t]);
    for (long count : fallbacks) result.no_choice_fallbacks += count;
    return result;
}
