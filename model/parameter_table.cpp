#include "model/parameter_table.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Element i of a number, an array or an array of arrays, of element type E.
template <typename E, typename Member>
E* element_of(Member& member, int i) {
    if constexpr (std::is_same_v<Member, E>) {
        return &member;
    } else if constexpr (std::is_same_v<typename Member::value_type, E>) {
        return &member[i];
    } else {
        const int columns = static_cast<int>(member[0].size());
        return &member[i / columns][i % columns];
    }
}

template <typename Member>
struct ShapeOf {
    using Element = Member;
    static constexpr int rows = 0, columns = 0;
};
template <typename E, std::size_t N>
struct ShapeOf<std::array<E, N>> {
    using Element = E;
    static constexpr int rows = N, columns = 0;
};
template <typename E, std::size_t N, std::size_t M>
struct ShapeOf<std::array<std::array<E, N>, M>> {
    using Element = E;
    static constexpr int rows = M, columns = N;
};

template <auto Group, auto Member, typename E>
E* accessor(Parameters& p, int i) {
    return element_of<E>((p.*Group).*Member, i);
}

// A field of the member Group.Member; its element type and shape come from the member's type.
template <auto Group, auto Member>
ParameterField field(const char* table, const char* key, ValidRange range, const char* meaning, const char* unit) {
    using Type = std::remove_reference_t<decltype(std::declval<Parameters&>().*Group.*Member)>;
    using Element = typename ShapeOf<Type>::Element;
    ParameterField f{table, key, ElementType::single, ShapeOf<Type>::rows, ShapeOf<Type>::columns, range, meaning, unit,
                     nullptr, nullptr, nullptr, true};
    if constexpr (std::is_same_v<Element, float>) {
        f.single_at = accessor<Group, Member, float>;
    } else if constexpr (std::is_same_v<Element, double>) {
        f.type = ElementType::double_precision;
        f.double_at = accessor<Group, Member, double>;
    } else {
        static_assert(std::is_same_v<Element, int>, "parameters are float, double or int");
        f.type = ElementType::integer;
        f.integer_at = accessor<Group, Member, int>;
    }
    return f;
}

// A parameter added after parameter sets were hashed and written: at its default it is
// left out of the written file and the canonical form, so that every earlier file,
// hash and run id stays as it was.
ParameterField written_when_changed(ParameterField f) {
    f.written_at_default = false;
    return f;
}

const ValidRange FINITE{ValidRange::finite};
const ValidRange POSITIVE{ValidRange::positive};
const ValidRange NON_NEGATIVE{ValidRange::non_negative};
const ValidRange OPEN_UNIT{ValidRange::open_unit};
const ValidRange DISCOUNT{ValidRange::discount};
const ValidRange UNIT{ValidRange::unit};
const ValidRange BELOW_ONE{ValidRange::below_one};
const ValidRange CORRELATION{ValidRange::correlation};
const ValidRange PERCENTAGE{ValidRange::percentage};
const ValidRange GRID_AMOUNT{ValidRange::grid_amount};
ValidRange whole(long long low, long long high) { return {ValidRange::whole_numbers, low, high}; }

// The largest seed offset keeps every normal chain's seed (the first generation's
// base 1987) within 1..2147483646, where a chain never reaches 0.
constexpr long long MAX_SEED_OFFSET = 2147483646LL - GEN1_NORMAL_SEED;

using P = Parameters;

std::vector<ParameterField> make_fields() {
    // A standard deviation of 0 would make every cell probability 0/0 and every
    // grid step 0, so each is > 0; the family-wealth deviation only scales a draw.
    return {
        field<&P::preferences, &Preferences::risk_aversion>(
            "preferences", "risk_aversion", POSITIVE,
            "relative risk aversion of the period utility (c^(1 - sigma) - 1)/(1 - sigma); 1 is log utility", "none"),
        field<&P::preferences, &Preferences::discount_factor>(
            "preferences", "discount_factor", DISCOUNT, "discount factor of the next period's value", "per period"),
        field<&P::preferences, &Preferences::altruism_weight>(
            "preferences", "altruism_weight", NON_NEGATIVE,
            "weight of the child's schooling value in the parent's transfer choice at age 50", "none"),
        field<&P::preferences, &Preferences::taste_sd_non_incorp>(
            "preferences", "taste_sd_non_incorp", POSITIVE,
            "standard deviation of the taste shock added to the value of an unincorporated business", "utility"),
        field<&P::preferences, &Preferences::taste_sd_incorp>(
            "preferences", "taste_sd_incorp", POSITIVE,
            "standard deviation of the taste shock added to the value of an incorporated business", "utility"),
        field<&P::preferences, &Preferences::taste_sd_college>(
            "preferences", "taste_sd_college", POSITIVE,
            "standard deviation of the taste shock added to the value of college", "utility"),
        field<&P::preferences, &Preferences::taste_sd_elite>(
            "preferences", "taste_sd_elite", POSITIVE,
            "standard deviation of the taste shock added to the value of elite college", "utility"),
        written_when_changed(field<&P::preferences, &Preferences::consumption_scale>(
            "preferences", "consumption_scale", POSITIVE,
            "scale s of consumption in the period utility u(s*c), at every date and state; 1 is the calibration",
            "none")),

        field<&P::abilities, &Abilities::sd_employee>(
            "abilities", "sd_employee", POSITIVE,
            "standard deviation of log ability as an employee; also of the child's innovation", "log points"),
        field<&P::abilities, &Abilities::sd_non_incorp>(
            "abilities", "sd_non_incorp", POSITIVE,
            "standard deviation of log ability as owner of an unincorporated business; also of the child's innovation",
            "log points"),
        field<&P::abilities, &Abilities::sd_incorp>(
            "abilities", "sd_incorp", POSITIVE,
            "standard deviation of log ability as owner of an incorporated business; also of the child's innovation",
            "log points"),
        field<&P::abilities, &Abilities::mean_employee>(
            "abilities", "mean_employee", FINITE, "mean of the first generation's employee ability draw", "log points"),
        field<&P::abilities, &Abilities::mean_non_incorp>(
            "abilities", "mean_non_incorp", FINITE,
            "mean of the first generation's unincorporated-business ability draw", "log points"),
        field<&P::abilities, &Abilities::mean_incorp>(
            "abilities", "mean_incorp", FINITE,
            "mean of the first generation's incorporated-business ability draw", "log points"),
        field<&P::abilities, &Abilities::persistence_employee>(
            "abilities", "persistence_employee", CORRELATION,
            "persistence of employee ability from parent to child", "none"),
        field<&P::abilities, &Abilities::persistence_non_incorp>(
            "abilities", "persistence_non_incorp", CORRELATION,
            "persistence of unincorporated-business ability from parent to child", "none"),
        field<&P::abilities, &Abilities::persistence_incorp>(
            "abilities", "persistence_incorp", CORRELATION,
            "persistence of incorporated-business ability from parent to child", "none"),
        field<&P::abilities, &Abilities::grid_range>(
            "abilities", "grid_range", POSITIVE, "half-width of each ability grid", "standard deviations"),

        field<&P::earnings, &Earnings::experience_linear>(
            "earnings", "experience_linear", FINITE,
            "linear coefficient of the experience profile of log earnings", "per period of experience"),
        field<&P::earnings, &Earnings::experience_quadratic>(
            "earnings", "experience_quadratic", FINITE,
            "quadratic coefficient of the experience profile of log earnings", "per period of experience squared"),
        field<&P::earnings, &Earnings::wage_shock_sd>(
            "earnings", "wage_shock_sd", POSITIVE, "standard deviation of the employee's log earnings shock",
            "log points"),
        field<&P::earnings, &Earnings::shock_grid_range>(
            "earnings", "shock_grid_range", POSITIVE,
            "half-width of every shock grid (earnings, productivity and taste shocks)", "standard deviations"),

        field<&P::business, &Business::productivity_non_incorp>(
            "business", "productivity_non_incorp", NON_NEGATIVE,
            "productivity level of an unincorporated business", "none"),
        field<&P::business, &Business::productivity_incorp>(
            "business", "productivity_incorp", NON_NEGATIVE, "productivity level of an incorporated business", "none"),
        field<&P::business, &Business::capital_share_non_incorp>(
            "business", "capital_share_non_incorp", OPEN_UNIT,
            "capital exponent of an unincorporated business's output", "none"),
        field<&P::business, &Business::capital_share_incorp>(
            "business", "capital_share_incorp", OPEN_UNIT, "capital exponent of an incorporated business's output",
            "none"),
        field<&P::business, &Business::spillover_non_incorp>(
            "business", "spillover_non_incorp", FINITE,
            "exponent of the employee earnings potential in an unincorporated business's productivity", "none"),
        field<&P::business, &Business::spillover_incorp>(
            "business", "spillover_incorp", FINITE,
            "exponent of the employee earnings potential in an incorporated business's productivity", "none"),
        field<&P::business, &Business::shock_sd_non_incorp>(
            "business", "shock_sd_non_incorp", POSITIVE,
            "standard deviation of an unincorporated business's log productivity shock", "log points"),
        field<&P::business, &Business::shock_sd_incorp>(
            "business", "shock_sd_incorp", POSITIVE,
            "standard deviation of an incorporated business's log productivity shock", "log points"),
        field<&P::business, &Business::entry_cost_incorp>(
            "business", "entry_cost_incorp", NON_NEGATIVE,
            "cost of starting an incorporated business (not paid by one incorporated in the period before)",
            "currency units"),
        field<&P::business, &Business::borrowing_limit>(
            "business", "borrowing_limit", NON_NEGATIVE,
            "business capital may reach (1 + this) times the owner's own capital", "none"),
        field<&P::business, &Business::depreciation>(
            "business", "depreciation", UNIT, "depreciation of business capital", "per period"),

        field<&P::education, &Education::college_premium_employee>(
            "education", "college_premium_employee", FINITE, "premium of college on log employee ability",
            "log points"),
        field<&P::education, &Education::college_premium_non_incorp>(
            "education", "college_premium_non_incorp", FINITE,
            "premium of college on log unincorporated-business ability", "log points"),
        field<&P::education, &Education::college_premium_incorp>(
            "education", "college_premium_incorp", FINITE,
            "premium of college on log incorporated-business ability", "log points"),
        field<&P::education, &Education::elite_premium_employee>(
            "education", "elite_premium_employee", FINITE, "premium of elite college on log employee ability",
            "log points"),
        field<&P::education, &Education::elite_premium_non_incorp>(
            "education", "elite_premium_non_incorp", FINITE,
            "premium of elite college on log unincorporated-business ability", "log points"),
        field<&P::education, &Education::elite_premium_incorp>(
            "education", "elite_premium_incorp", FINITE,
            "premium of elite college on log incorporated-business ability", "log points"),
        field<&P::education, &Education::college_cost>(
            "education", "college_cost", NON_NEGATIVE,
            "cost of college; the subsidy is the publicly paid share of it", "currency units"),
        field<&P::education, &Education::elite_tuition>(
            "education", "elite_tuition", NON_NEGATIVE, "tuition of elite college, not subsidised", "currency units"),
        field<&P::education, &Education::lowest_college_ability>(
            "education", "lowest_college_ability", whole(0, ABI),
            "the lowest employee ability index admitted to college (7: nobody)", "ability grid index"),
        field<&P::education, &Education::lowest_elite_ability>(
            "education", "lowest_elite_ability", whole(0, ABI),
            "the lowest employee ability index admitted to elite college (7: nobody)", "ability grid index"),

        field<&P::college_aid, &CollegeAid::base_college>(
            "college_aid", "base_college", FINITE, "base of the college grant", "currency units per year"),
        field<&P::college_aid, &CollegeAid::base_elite>(
            "college_aid", "base_elite", FINITE, "base of the elite-college grant", "currency units per year"),
        field<&P::college_aid, &CollegeAid::wealth_centre>(
            "college_aid", "wealth_centre", FINITE, "family capital at which the grant is its base",
            "thousands of currency units"),
        field<&P::college_aid, &CollegeAid::wealth_slope>(
            "college_aid", "wealth_slope", FINITE,
            "grant withdrawn per thousand of family capital above the centre", "currency units per year per thousand"),
        field<&P::college_aid, &CollegeAid::low_ability_cut>(
            "college_aid", "low_ability_cut", FINITE, "grant withdrawn from the low employee abilities",
            "currency units per year"),
        field<&P::college_aid, &CollegeAid::low_ability_index>(
            "college_aid", "low_ability_index", whole(0, ABI - 1),
            "employee ability indices up to this one have the cut", "ability grid index"),
        field<&P::college_aid, &CollegeAid::high_ability_bonus>(
            "college_aid", "high_ability_bonus", FINITE, "grant added for the high employee abilities",
            "currency units per year"),
        field<&P::college_aid, &CollegeAid::high_ability_index>(
            "college_aid", "high_ability_index", whole(0, ABI - 1),
            "employee ability indices from this one on have the bonus", "ability grid index"),
        field<&P::college_aid, &CollegeAid::scale>(
            "college_aid", "scale", NON_NEGATIVE, "scale of the grant schedule", "none"),
        field<&P::college_aid, &CollegeAid::periods>(
            "college_aid", "periods", NON_NEGATIVE, "years of study the grant pays for", "years"),

        field<&P::retirement, &Retirement::pension_replacement>(
            "retirement", "pension_replacement", NON_NEGATIVE, "pension replacement factor on the wage", "none"),
        field<&P::retirement, &Retirement::pension_scale>(
            "retirement", "pension_scale", NON_NEGATIVE,
            "the pension is this times (wage times replacement) times the earnings index of ability and education",
            "none"),
        field<&P::retirement, &Retirement::survival>(
            "retirement", "survival", UNIT,
            "probability of living through each retirement period, ages 65 to 100; it also discounts the next period",
            "probability"),

        field<&P::initial_wealth, &InitialWealth::bracket_shares>(
            "initial_wealth", "bracket_shares", PERCENTAGE,
            "share of newborns in each initial-capital bracket, one row per employee ability index", "percent"),
        field<&P::initial_wealth, &InitialWealth::bracket_capital>(
            "initial_wealth", "bracket_capital", GRID_AMOUNT, "initial capital of each bracket", "currency units"),
        field<&P::initial_wealth, &InitialWealth::family_wealth_intercept>(
            "initial_wealth", "family_wealth_intercept", FINITE,
            "intercept of log family wealth by employee ability index", "log currency units"),
        field<&P::initial_wealth, &InitialWealth::family_wealth_elasticity>(
            "initial_wealth", "family_wealth_elasticity", FINITE,
            "elasticity of family wealth in the person's own positive initial capital", "none"),
        field<&P::initial_wealth, &InitialWealth::family_wealth_sd>(
            "initial_wealth", "family_wealth_sd", NON_NEGATIVE,
            "standard deviation of the normal term of log family wealth", "log points"),

        field<&P::production, &Production::capital_share>(
            "production", "capital_share", OPEN_UNIT, "capital share of aggregate production", "none"),
        field<&P::production, &Production::productivity>(
            "production", "productivity", POSITIVE, "level of aggregate production", "none"),

        field<&P::welfare, &Welfare::shift>(
            "welfare", "shift", FINITE, "welfare is the mean schooling value of the first generation less this",
            "utility"),

        field<&P::simulation, &Simulation::population>(
            "simulation", "population", whole(1, MAX_POPULATION), "simulated people per generation", "people"),
        field<&P::simulation, &Simulation::seed_offset>(
            "simulation", "seed_offset", whole(0, MAX_SEED_OFFSET),
            "added to the base seed of every random stream; 0 draws the calibrated population", "none"),

        field<&P::equilibrium, &Equilibrium::start_wage>(
            "equilibrium", "start_wage", POSITIVE, "wage of the update the equilibrium loop starts from",
            "currency units per efficiency unit and period"),
        // Prices with which a run can be solved and simulated, as --start-prices takes them.
        field<&P::equilibrium, &Equilibrium::start_interest_rate>(
            "equilibrium", "start_interest_rate", POSITIVE,
            "interest rate of the update the equilibrium loop starts from", "per period"),
        field<&P::equilibrium, &Equilibrium::start_tax_rate>(
            "equilibrium", "start_tax_rate", BELOW_ONE, "tax rate of the update the equilibrium loop starts from",
            "share of gross wage earnings"),
        field<&P::equilibrium, &Equilibrium::wage_tolerance>(
            "equilibrium", "wage_tolerance", POSITIVE,
            "the loop settles when the wage moves by no more than this (and the other two prices by theirs)",
            "currency units per efficiency unit and period"),
        field<&P::equilibrium, &Equilibrium::interest_tolerance>(
            "equilibrium", "interest_tolerance", POSITIVE, "tolerance of the interest rate", "per period"),
        field<&P::equilibrium, &Equilibrium::tax_tolerance>(
            "equilibrium", "tax_tolerance", POSITIVE, "tolerance of the tax rate", "share of gross wage earnings"),
    };
}

std::string shortest(float value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}
std::string shortest(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

} // namespace

std::string ValidRange::text() const {
    switch (kind) {
    case finite: return "a finite number";
    case positive: return "> 0";
    case non_negative: return ">= 0";
    case open_unit: return "in (0, 1)";
    case discount: return "in (0, 1]";
    case unit: return "in [0, 1]";
    case below_one: return "in [0, 1)";
    case correlation: return "in [-1, 1]";
    case percentage: return "in [0, 100]";
    case whole_numbers: return "from " + std::to_string(low) + " to " + std::to_string(high);
    case grid_amount: return "a multiple of 10000 from -60000 to 600000";
    }
    return "";
}

bool ValidRange::holds(double v) const {
    if (!std::isfinite(v)) return false;
    switch (kind) {
    case finite: return true;
    case positive: return v > 0.0;
    case non_negative: return v >= 0.0;
    case open_unit: return v > 0.0 && v < 1.0;
    case discount: return v > 0.0 && v <= 1.0;
    case unit: return v >= 0.0 && v <= 1.0;
    case below_one: return v >= 0.0 && v < 1.0;
    case correlation: return v >= -1.0 && v <= 1.0;
    case percentage: return v >= 0.0 && v <= 100.0;
    case whole_numbers: return v >= static_cast<double>(low) && v <= static_cast<double>(high);
    case grid_amount:
        return v >= CAP_MIN && v <= CAP_MAX && std::fmod(v - CAP_MIN, CAP_STEP) == 0.0;
    }
    return false;
}

double ParameterField::element(const Parameters& p, int i) const {
    Parameters& q = const_cast<Parameters&>(p); // the accessors only point into it
    if (type == ElementType::single) return static_cast<double>(*single_at(q, i));
    if (type == ElementType::double_precision) return *double_at(q, i);
    return static_cast<double>(*integer_at(q, i));
}

void ParameterField::set_element(Parameters& p, int i, double value) const {
    if (type == ElementType::single) *single_at(p, i) = static_cast<float>(value);
    else if (type == ElementType::double_precision) *double_at(p, i) = value;
    else *integer_at(p, i) = static_cast<int>(value);
}

bool ParameterField::written(const Parameters& p) const {
    if (written_at_default) return true;
    static const Parameters defaults{};
    for (int i = 0; i < elements(); ++i) {
        const double value = element(p, i), preset = element(defaults, i);
        if (std::memcmp(&value, &preset, sizeof value) != 0) return true;
    }
    return false;
}

std::string ParameterField::element_text(const Parameters& p, int i) const {
    Parameters& q = const_cast<Parameters&>(p);
    if (type == ElementType::single) return shortest(*single_at(q, i));
    if (type == ElementType::double_precision) return shortest(*double_at(q, i));
    return std::to_string(*integer_at(q, i));
}

const std::vector<ParameterField>& parameter_fields() {
    static const std::vector<ParameterField> fields = make_fields();
    return fields;
}

const ParameterField* find_parameter(const std::string& name) {
    for (const ParameterField& f : parameter_fields())
        if (f.name() == name) return &f;
    return nullptr;
}

std::vector<std::string> parameter_tables() {
    std::vector<std::string> tables;
    for (const ParameterField& f : parameter_fields())
        if (tables.empty() || tables.back() != f.table) tables.push_back(f.table);
    return tables;
}

std::string element_place(const ParameterField& field, int i) {
    if (field.columns != 0)
        return "row " + std::to_string(i / field.columns) + ", element " + std::to_string(i % field.columns) + ": ";
    if (field.rows != 0) return "element " + std::to_string(i) + ": ";
    return "";
}

std::string element_problem(const ParameterField& field, const Parameters& p, int i) {
    if (field.range.holds(field.element(p, i))) return "";
    return element_place(field, i) + "must be " + field.range.text() + ", not " + field.element_text(p, i);
}

std::string range_problem(const ParameterField& field, const Parameters& p) {
    for (int i = 0; i < field.elements(); ++i) {
        const std::string problem = element_problem(field, p, i);
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string parameters_problem(const Parameters& p) {
    for (const ParameterField& f : parameter_fields()) {
        const std::string problem = range_problem(f, p);
        if (!problem.empty()) return f.name() + ": " + problem;
    }
    return "";
}

bool same_parameters(const Parameters& a, const Parameters& b) {
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i) {
            const double x = f.element(a, i), y = f.element(b, i);
            if (std::memcmp(&x, &y, sizeof x) != 0) return false;
        }
    return true;
}
