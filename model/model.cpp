/*
 * Checks a parameter set and derives from it, once, the constants that later stages read.
 * build_model throws if the set has a problem, then fills one zeroed Model step by step and
 * returns it by value. Order matters in two places: the consumption scale reads the utility formed
 * just before it, and the limit powers read both business kinds and the borrowing factor. start_of
 * and tolerances_of read the equilibrium group alone, so they can be called on a parameter set
 * without building a model.
 */
#include "model/model.h"

#include <cmath>
#include <stdexcept>

#include "model/parameter_table.h"
#include "model/shape.h"

Model build_model(const Parameters& parameters) {
    const std::string problem = parameters_problem(parameters);
    if (!problem.empty()) throw std::invalid_argument("parameter " + problem);
    const Parameters& p = parameters;
    const Business& b = p.business;
    const Education& e = p.education;

    Model m{};
    m.parameters = p;
    m.sp = build_shock_processes(p);
    m.utility = crra_utility_of(p.preferences.risk_aversion);
    m.consumption = consumption_scale_of(p.preferences.consumption_scale, m.utility);
    // Both capital shares must stay below 1, or this float division has a zero divisor; a share of
    // 0.5 gives the exponent -2.
    m.non_incorp = {AbilityKind::UB, b.productivity_non_incorp, b.spillover_non_incorp, b.capital_share_non_incorp,
                    1.0f / (b.capital_share_non_incorp - 1.0f)};
    m.incorp = {AbilityKind::IB, b.productivity_incorp, b.spillover_incorp, b.capital_share_incorp,
                1.0f / (b.capital_share_incorp - 1.0f)};
    const float college[3] = {e.college_premium_employee, e.college_premium_non_incorp, e.college_premium_incorp};
    const float elite[3] = {e.elite_premium_employee, e.elite_premium_non_incorp, e.elite_premium_incorp};
    // Positions 0, 1 and 2 follow AbilityKind's order EM, UB, IB, so the two lists above must keep
    // that order.
    for (int kind = 0; kind < 3; ++kind) {
        m.college_premium[kind] = college[kind];
        m.elite_premium[kind] = elite[kind];
    }

    const float beta = p.preferences.discount_factor;
    m.discount = static_cast<double>(beta);
    for (int i = 0; i < RETIRE_PERIODS - 1; ++i)
        m.retirement_discount[i] = static_cast<double>(p.retirement.survival[i] * beta);
    m.depreciation = static_cast<double>(b.depreciation);
    m.one_minus_depreciation = 1.0 - static_cast<double>(b.depreciation);
    m.one_plus_borrowing = 1.0 + static_cast<double>(b.borrowing_limit);
    for (int k = 0; k < CAP; ++k) {
        const double limit = capital_level(k) * m.one_plus_borrowing;
        m.limit_power[0][k] = std::pow(limit, static_cast<double>(m.non_incorp.nu));
        m.limit_power[1][k] = std::pow(limit, static_cast<double>(m.incorp.nu));
    }
    m.altruism = static_cast<double>(p.preferences.altruism_weight);

    const float alpha = p.production.capital_share, level = p.production.productivity;
    m.production_level = static_cast<double>(level);
    m.labour_share = static_cast<double>(1.0f - alpha);
    m.capital_share = static_cast<double>(alpha);
    m.capital_factor = static_cast<double>(level * alpha);

    // The cast drops the fraction, so a quotient of 6.9 becomes index 6, and nothing is clamped
    // here.
    for (int j = 0; j < INITIAL_CAPITAL_BRACKETS; ++j)
        m.initial_capital_index[j] =
            static_cast<int>((static_cast<double>(p.initial_wealth.bracket_capital[j]) - CAP_MIN) / CAP_STEP);

    const int offset = p.simulation.seed_offset;
    // One offset shifts all four seeds; 0 leaves the base seeds.
    m.ability_seed = GEN1_ABILITY_SEED + static_cast<unsigned>(offset);
    m.rand_seed = GEN1_RAND_SEED + static_cast<unsigned>(offset);
    m.gen1_normal_seed = GEN1_NORMAL_SEED + offset;
    m.gen2_normal_seed = GEN2_NORMAL_SEED + offset;

    m.start = start_of(p);
    m.tolerances = tolerances_of(p);
    return m;
}

Prices start_of(const Parameters& p) {
    const Equilibrium& q = p.equilibrium;
    return {static_cast<double>(q.start_wage), static_cast<double>(q.start_interest_rate),
            static_cast<double>(q.start_tax_rate)};
}

PriceTolerances tolerances_of(const Parameters& p) {
    const Equilibrium& q = p.equilibrium;
    return {q.wage_tolerance, q.interest_tolerance, q.tax_tolerance};
}
