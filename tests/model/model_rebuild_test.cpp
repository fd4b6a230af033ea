// A changed parameter reaches every quantity the model derives from it: the
// Model built from a changed parameter set, after models of other sets were built
// in the same process, is field for field, bit for bit, the model this test
// builds from scratch from that set with the formulas of model/model.h (its
// grids, shock processes and tables from their builders, every field wired here).
#include "model/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "model/parameter_table.h"
#include "model/shape.h"
#include "tests/support/member_count.h"
#include "tests/support/parameter_nudges.h"

namespace {

// Every field compared below, and nothing else, a C array counting as its elements:
// parameters, sp, utility, consumption, the two business kinds, 3 + 3 premiums, discount, 7
// retirement discounts, depreciation and its complement, 1 + borrowing, 2 x 67 limit
// powers, altruism, 4 production constants, 15 bracket indices, 4 seeds, start and
// tolerances.
static_assert(member_count<Model>() == 6 + 6 + 1 + (RETIRE_PERIODS - 1) + 3 + 2 * CAP + 1 + 4 +
                                           INITIAL_CAPITAL_BRACKETS + 4 + 2,
              "a field of Model that this test does not compare");
static_assert(member_count<ShockProcesses>() == 10 * GRID_POINTS + 7 * GRID_POINTS + 3 * GRID_POINTS * GRID_POINTS + 10,
              "a field of ShockProcesses that this test does not compare");
static_assert(member_count<BusinessKind>() == 5 && member_count<CrraUtility>() == 3 &&
                  member_count<ConsumptionScale>() == 3 && member_count<Prices>() == 3 &&
                  member_count<PriceTolerances>() == 3,
              "a field of a record of Model that this test does not compare");

// The model from scratch: each derived field from the parameters by its formula.
Model model_from_scratch(const Parameters& p) {
    Model m{};
    m.parameters = p;
    const Abilities& ab = p.abilities;
    const Preferences& pr = p.preferences;
    const Business& b = p.business;
    ShockProcesses& s = m.sp;
    // Ability grids span +-grid_range standard deviations, the shock grids +-shock_grid_range.
    const float ability = ab.grid_range, shock = p.earnings.shock_grid_range;
    const struct {
        float sd, range;
        double* grid;
        double* step;
        double* prob; // null for the ability grids, which have transition tables instead
    } grids[] = {
        {ab.sd_employee, ability, s.abi_em_grid, &s.abi_em_step, nullptr},
        {ab.sd_non_incorp, ability, s.abi_ub_grid, &s.abi_ub_step, nullptr},
        {ab.sd_incorp, ability, s.abi_ib_grid, &s.abi_ib_step, nullptr},
        {p.earnings.wage_shock_sd, shock, s.w_shock_grid, &s.w_shock_step, s.w_shock_prob},
        {b.shock_sd_non_incorp, shock, s.n_shock_grid, &s.n_shock_step, s.n_shock_prob},
        {b.shock_sd_incorp, shock, s.i_shock_grid, &s.i_shock_step, s.i_shock_prob},
        {pr.taste_sd_non_incorp, shock, s.consump_n_grid, &s.consump_n_step, s.consump_n_prob},
        {pr.taste_sd_incorp, shock, s.consump_i_grid, &s.consump_i_step, s.consump_i_prob},
        {pr.taste_sd_college, shock, s.consump_c_grid, &s.consump_c_step, s.consump_c_prob},
        {pr.taste_sd_elite, shock, s.consump_e_grid, &s.consump_e_step, s.consump_e_prob},
    };
    for (const auto& g : grids) {
        build_grid(g.sd, g.range, g.grid);
        *g.step = grid_step(g.range, g.sd);
        if (g.prob != nullptr) build_cell_probabilities(g.grid, g.sd, g.prob);
    }
    // A child's ability: persistence times the parent's, plus an innovation of the ability's own deviation.
    build_transition_table(s.abi_em_grid, ab.persistence_employee, ab.sd_employee, s.abi_em_trans);
    build_transition_table(s.abi_ub_grid, ab.persistence_non_incorp, ab.sd_non_incorp, s.abi_ub_trans);
    build_transition_table(s.abi_ib_grid, ab.persistence_incorp, ab.sd_incorp, s.abi_ib_trans);

    // u(c) = (c^(1 - sigma) - 1)/(1 - sigma), log c at sigma = 1; 1 - sigma in single precision.
    const float sigma = pr.risk_aversion;
    m.utility = {sigma, static_cast<double>(1.0f - sigma), 1.0f - sigma == 0.0f};
    // u(s c) = s^(1 - sigma) u(c) + u(s); log c + log s at sigma = 1.
    const double scale = pr.consumption_scale, power = m.utility.exponent;
    m.consumption = m.utility.logarithmic
                        ? ConsumptionScale{scale != 1.0, 1.0, std::log(scale)}
                        : ConsumptionScale{scale != 1.0, std::pow(scale, power), (std::pow(scale, power) - 1.0) / power};
    const auto kind = [](AbilityKind a, float level, float rho, float nu) {
        return BusinessKind{a, level, rho, nu, 1.0f / (nu - 1.0f)};
    };
    m.non_incorp = kind(AbilityKind::UB, b.productivity_non_incorp, b.spillover_non_incorp, b.capital_share_non_incorp);
    m.incorp = kind(AbilityKind::IB, b.productivity_incorp, b.spillover_incorp, b.capital_share_incorp);
    const Education& e = p.education;
    const float college[3] = {e.college_premium_employee, e.college_premium_non_incorp, e.college_premium_incorp};
    const float elite[3] = {e.elite_premium_employee, e.elite_premium_non_incorp, e.elite_premium_incorp};
    std::memcpy(m.college_premium, college, sizeof college);
    std::memcpy(m.elite_premium, elite, sizeof elite);

    m.discount = pr.discount_factor;
    // survival*beta of period p in single precision, widened.
    for (int i = 0; i + 1 < RETIRE_PERIODS; ++i) m.retirement_discount[i] = p.retirement.survival[i] * pr.discount_factor;
    m.depreciation = b.depreciation;
    m.one_minus_depreciation = 1.0 - static_cast<double>(b.depreciation);
    m.one_plus_borrowing = 1.0 + static_cast<double>(b.borrowing_limit);
    // (k (1 + lambda))^nu of each kind at each capital level k.
    for (int k = 0; k < CAP; ++k) {
        const double financed = (CAP_MIN + CAP_STEP * k) * (1.0 + static_cast<double>(b.borrowing_limit));
        m.limit_power[0][k] = std::pow(financed, static_cast<double>(b.capital_share_non_incorp));
        m.limit_power[1][k] = std::pow(financed, static_cast<double>(b.capital_share_incorp));
    }
    m.altruism = pr.altruism_weight;

    // Y = A K^alpha L^(1 - alpha): A, 1 - alpha and A alpha in single precision.
    const float alpha = p.production.capital_share, level = p.production.productivity;
    m.production_level = level;
    m.labour_share = 1.0f - alpha;
    m.capital_share = alpha;
    m.capital_factor = level * alpha;

    // The grid point whose capital is the bracket's.
    for (int j = 0; j < INITIAL_CAPITAL_BRACKETS; ++j) {
        m.initial_capital_index[j] = -1;
        for (int k = 0; k < CAP; ++k)
            if (CAP_MIN + CAP_STEP * k == p.initial_wealth.bracket_capital[j]) m.initial_capital_index[j] = k;
    }

    const int offset = p.simulation.seed_offset;
    m.ability_seed = GEN1_ABILITY_SEED + static_cast<unsigned>(offset);
    m.rand_seed = GEN1_RAND_SEED + static_cast<unsigned>(offset);
    m.gen1_normal_seed = GEN1_NORMAL_SEED + offset;
    m.gen2_normal_seed = GEN2_NORMAL_SEED + offset;

    const Equilibrium& q = p.equilibrium;
    m.start = {q.start_wage, q.start_interest_rate, q.start_tax_rate};
    m.tolerances = {q.wage_tolerance, q.interest_tolerance, q.tax_tolerance};
    return m;
}

// The names of the fields where two models differ in any bit.
struct Differences {
    std::vector<std::string> names;

    template <typename T>
    void bits(const std::string& name, const T& a, const T& b) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_class_v<T>, "compared as a number or an array of numbers");
        if (std::memcmp(&a, &b, sizeof a) != 0) names.push_back(name);
    }
    void kinds(const std::string& name, const BusinessKind& a, const BusinessKind& b) {
        bits(name + ".ability", a.ability, b.ability);
        bits(name + ".level", a.level, b.level);
        bits(name + ".rho", a.rho, b.rho);
        bits(name + ".nu", a.nu, b.nu);
        bits(name + ".exponent", a.exponent, b.exponent);
    }
};

std::vector<std::string> differences(const Model& a, const Model& b) {
    Differences d;
    if (!same_parameters(a.parameters, b.parameters)) d.names.push_back("parameters");
    const ShockProcesses &s = a.sp, &t = b.sp;
#define SAME(field) d.bits(#field, s.field, t.field)
    SAME(abi_em_grid), SAME(abi_ub_grid), SAME(abi_ib_grid), SAME(w_shock_grid), SAME(n_shock_grid);
    SAME(i_shock_grid), SAME(consump_n_grid), SAME(consump_i_grid), SAME(consump_c_grid), SAME(consump_e_grid);
    SAME(w_shock_prob), SAME(n_shock_prob), SAME(i_shock_prob), SAME(consump_n_prob), SAME(consump_i_prob);
    SAME(consump_c_prob), SAME(consump_e_prob), SAME(abi_em_trans), SAME(abi_ub_trans), SAME(abi_ib_trans);
    SAME(abi_em_step), SAME(abi_ub_step), SAME(abi_ib_step), SAME(w_shock_step), SAME(n_shock_step);
    SAME(i_shock_step), SAME(consump_n_step), SAME(consump_i_step), SAME(consump_c_step), SAME(consump_e_step);
#undef SAME
    d.bits("utility.risk_aversion", a.utility.risk_aversion, b.utility.risk_aversion);
    d.bits("utility.exponent", a.utility.exponent, b.utility.exponent);
    d.bits("utility.logarithmic", a.utility.logarithmic, b.utility.logarithmic);
    d.bits("consumption.active", a.consumption.active, b.consumption.active);
    d.bits("consumption.factor", a.consumption.factor, b.consumption.factor);
    d.bits("consumption.shift", a.consumption.shift, b.consumption.shift);
    d.kinds("non_incorp", a.non_incorp, b.non_incorp);
    d.kinds("incorp", a.incorp, b.incorp);
#define SAME(field) d.bits(#field, a.field, b.field)
    SAME(college_premium), SAME(elite_premium), SAME(discount), SAME(retirement_discount), SAME(depreciation);
    SAME(one_minus_depreciation), SAME(one_plus_borrowing), SAME(limit_power), SAME(altruism);
    SAME(production_level), SAME(labour_share), SAME(capital_share), SAME(capital_factor);
    SAME(initial_capital_index), SAME(ability_seed), SAME(rand_seed), SAME(gen1_normal_seed), SAME(gen2_normal_seed);
    SAME(start.wage), SAME(start.interest_rate), SAME(start.tax_rate);
    SAME(tolerances.wage), SAME(tolerances.interest_rate), SAME(tolerances.tax_rate);
#undef SAME
    return d.names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The parameters of p that differ from the defaults.
std::vector<std::string> moved_parameters(const Parameters& p) {
    const Parameters defaults;
    std::vector<std::string> moved;
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i)
            if (f.element(p, i) != f.element(defaults, i)) {
                moved.push_back(f.name());
                break;
            }
    return moved;
}

// Each parameter moved alone, models of other sets built before it in the same
// process, then the defaults again: every model is the one built from scratch.
TEST(ModelRebuild, EveryDerivedFieldFollowsTheParametersItIsBuiltFrom) {
    const Parameters defaults;
    EXPECT_EQ(joined(differences(build_model(defaults), model_from_scratch(defaults))), "");
    std::vector<Parameters> sets;
    for (const ParameterField& f : parameter_fields()) sets.push_back(nudged(defaults, f));
    sets.push_back(all_nudged(defaults));
    // Far from the defaults too: log utility of scaled consumption, no borrowing, seeds
    // and brackets moved, and values whose derived fields come out otherwise in another
    // precision (1 - 0.05 in single precision, 1/(0.0005 - 1) formed in double and
    // rounded), which the defaults' and their nudges' are not.
    Parameters far = defaults;
    far.preferences.risk_aversion = 1.0f;
    far.preferences.consumption_scale = 1.5;
    far.business.borrowing_limit = 0.0f;
    far.business.depreciation = 0.05f;
    far.business.capital_share_non_incorp = 0.0005f;
    far.business.capital_share_incorp = 0.0005f;
    far.simulation.seed_offset = 12345;
    far.initial_wealth.bracket_capital[3] = -60000;
    sets.push_back(far);
    sets.push_back(defaults);
    for (const Parameters& p : sets) {
        const Model built = build_model(p);
        EXPECT_EQ(joined(differences(built, model_from_scratch(p))), "") << "moved: " << joined(moved_parameters(p));
    }
    EXPECT_TRUE(model_from_scratch(far).utility.logarithmic);
}

} // namespace
