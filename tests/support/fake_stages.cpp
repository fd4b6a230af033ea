/*
 * Fills a ModelStages with lambdas that stand in for the solver and simulation, storing the
 * prices, rates and subsidies they are handed and returning preset results. Those that record or
 * return test data capture this, so the FakeStages must outlive the stages and must not be moved
 * while they are in use. The preset results are read when a stage is called, so a test may still
 * change them after calling stages().
 */
#include "tests/support/fake_stages.h"

#include <algorithm>

#include "simulation/price_update.h"

ModelStages FakeStages::stages() {
    ModelStages s;
    s.shape_retirement = s.shape_working_age = s.shape_schooling = [](ModelStorage&) {};
    s.retirement_age = [this](const Model&, ModelStorage&, const Prices& p, int, int) {
        retirement_prices.push_back(p);
    };
    s.working_age = [this](const Model&, ModelStorage&, const Prices& p, int, int) {
        working_age_prices.push_back(p);
    };
    s.schooling = [this](const Model&, ModelStorage&, double interest_rate, double subsidy, int) {
        schooling_rates.push_back(interest_rate);
        schooling_subsidies.push_back(subsidy);
    };
    s.draw_gen1 = [](const Model&, Population&) {};
    s.simulate_gen1 = [this](const Model&, const ModelStorage&, const Prices& p, double, OwnerCapital term,
                             const Population&, Population&) {
        gen1_prices.push_back(p);
        gen1_owner_capital.push_back(term);
        return Gen1Result{aggregates, 0};
    };
    // The flag is read here, once: changing it later does not affect stages already handed out.
    if (real_price_update)
        s.update_prices = update_prices;
    else
        s.update_prices = [this](const Model&, const Aggregates&) {
            // The index stops at the last element: with two updates, calls 0, 1 and 2 return
            // elements 0, 1 and 1. The list must not be empty.
            const Prices u = updates[std::min<std::size_t>(update_calls, updates.size() - 1)];
            ++update_calls;
            return u;
        };
    s.make_transfer_work = [] { return std::vector<TransferOptions>(); };
    s.parental_transfer = [this](const Model&, ModelStorage&, std::vector<TransferOptions>&,
                                 const Prices& p, int, int) { transfer_prices.push_back(p); };
    s.apply_transfers = [](const ModelStorage&, const Model&, const std::vector<TransferOptions>&, Population&,
                           std::vector<int>&) { return 0L; };
    s.simulate_gen2 = [this](const Model&, const ModelStorage&, const Prices& p, const Population&,
                             const std::vector<int>&, Population&) {
        gen2_prices.push_back(p);
        return 0L;
    };
    s.compute_moments = [this](const Model&, const Population&, const Population&, const ModelStorage&) {
        return moments;
    };
    return s;
}

Moments numbered_moments() {
    Moments m{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15, 16, 17, 18, 19, 20, 21}, {22, 23}, {24, 25},
              26.0f, 27, 28};
    return m;
}
