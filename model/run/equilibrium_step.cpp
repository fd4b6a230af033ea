#include "model/run/equilibrium_step.h"

#include <cmath>

bool any_test_fails(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances) {
    return std::fabs(updated.wage - in_force.wage) > tolerances.wage ||
           std::fabs(updated.interest_rate - in_force.interest_rate) > tolerances.interest_rate ||
           std::fabs(updated.tax_rate - in_force.tax_rate) > tolerances.tax_rate;
}

bool all_tests_met(const Prices& updated, const Prices& in_force, const PriceTolerances& tolerances) {
    return std::fabs(updated.wage - in_force.wage) <= tolerances.wage &&
           std::fabs(updated.interest_rate - in_force.interest_rate) <= tolerances.interest_rate &&
           std::fabs(updated.tax_rate - in_force.tax_rate) <= tolerances.tax_rate;
}

bool are_numbers(const Prices& p) { return !std::isnan(p.wage) && !std::isnan(p.interest_rate) && !std::isnan(p.tax_rate); }

Prices prices_in_force(const Prices& updated, const std::vector<IterationRecord>& path, const RunSettings& settings) {
    if (path.empty() || settings.damping == 1.0) return updated;
    const Prices& used = path.back().prices;
    const double damping = settings.damping;
    return {used.wage + damping * (updated.wage - used.wage),
            used.interest_rate + damping * (updated.interest_rate - used.interest_rate),
            used.tax_rate + damping * (updated.tax_rate - used.tax_rate)};
}
