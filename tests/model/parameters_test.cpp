// The parameter record, its field table and the values derived from it once
// per run: each formed in the precision the formulas use, so that a run with
// changed parameters widens exactly as the calibrated one.
#include "model/model.h"
#include "model/parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/member_count.h"

namespace {

// Double where the formulas use a double: the consumption scale (it multiplies a
// double consumption, and a root-finder sets it to many digits), the college cost,
// the pension scale, the aid schedule (and its indices, ints), the welfare shift and
// the tolerances.
bool formulas_use_double(const ParameterField& f) {
    const std::string name = f.name();
    return std::string(f.table) == "college_aid" || name == "education.college_cost" ||
           name == "preferences.consumption_scale" ||
           name == "retirement.pension_scale" || name == "welfare.shift" ||
           name.find("_tolerance") != std::string::npos;
}

TEST(ParameterTable, SinglePrecisionWhereTheModelIsAndDoubleWhereTheFormulasAre) {
    std::set<std::string> names;
    for (const ParameterField& f : parameter_fields()) {
        EXPECT_TRUE(names.insert(f.name()).second) << f.name() << " twice";
        if (f.type == ElementType::integer) continue;
        EXPECT_EQ(f.type == ElementType::double_precision, formulas_use_double(f)) << f.name();
    }
    EXPECT_EQ(find_parameter("preferences.discount_factor")->elements(), 1);
    EXPECT_EQ(find_parameter("retirement.survival")->elements(), RETIRE_PERIODS);
    EXPECT_EQ(find_parameter("initial_wealth.bracket_shares")->elements(), ABI * INITIAL_CAPITAL_BRACKETS);
    EXPECT_EQ(find_parameter("preferences.sigma"), nullptr);
}

static_assert(member_count<Prices>() == 3 && member_count<Retirement>() == 3, "members counted");

// The bytes of element i of a field in p.
const char* element_address(const ParameterField& f, Parameters& p, int i) {
    if (f.type == ElementType::single) return reinterpret_cast<const char*>(f.single_at(p, i));
    if (f.type == ElementType::double_precision) return reinterpret_cast<const char*>(f.double_at(p, i));
    return reinterpret_cast<const char*>(f.integer_at(p, i));
}
std::size_t element_bytes(const ParameterField& f) {
    return f.type == ElementType::single ? sizeof(float) : f.type == ElementType::double_precision ? sizeof(double) : sizeof(int);
}

// Each member of each group of the record has exactly one row, and each row's elements
// lie in its own group, at bytes no other row has: a member added to the record without
// a row, or a row that names a member twice, fails here.
TEST(ParameterTable, EveryMemberOfTheRecordHasExactlyOneRow) {
    Parameters p;
    struct Group {
        const char* table;
        std::size_t members;
        const char* begin;
        std::size_t bytes;
    };
    const auto group = [](const char* table, std::size_t members, const auto& member) {
        return Group{table, members, reinterpret_cast<const char*>(&member), sizeof member};
    };
    const std::vector<Group> groups = {
        group("preferences", member_count<Preferences>(), p.preferences),
        group("abilities", member_count<Abilities>(), p.abilities),
        group("earnings", member_count<Earnings>(), p.earnings),
        group("business", member_count<Business>(), p.business),
        group("education", member_count<Education>(), p.education),
        group("college_aid", member_count<CollegeAid>(), p.college_aid),
        group("retirement", member_count<Retirement>(), p.retirement),
        group("initial_wealth", member_count<InitialWealth>(), p.initial_wealth),
        group("production", member_count<Production>(), p.production),
        group("welfare", member_count<Welfare>(), p.welfare),
        group("simulation", member_count<Simulation>(), p.simulation),
        group("equilibrium", member_count<Equilibrium>(), p.equilibrium),
    };
    ASSERT_EQ(member_count<Parameters>(), groups.size()) << "a group of the record missing here";
    EXPECT_EQ(parameter_tables().size(), groups.size());
    std::vector<int> rows_at(sizeof(Parameters), 0); // how many rows own each byte
    for (const Group& g : groups) {
        std::size_t rows = 0;
        for (const ParameterField& f : parameter_fields()) {
            if (std::string(f.table) != g.table) continue;
            ++rows;
            for (int i = 0; i < f.elements(); ++i) {
                const char* at = element_address(f, p, i);
                ASSERT_TRUE(at >= g.begin && at + element_bytes(f) <= g.begin + g.bytes) << f.name() << " outside " << g.table;
                for (std::size_t b = 0; b < element_bytes(f); ++b)
                    ++rows_at[static_cast<std::size_t>(at - reinterpret_cast<const char*>(&p)) + b];
            }
        }
        EXPECT_EQ(rows, g.members) << g.table << ": members of the record and rows of the table";
    }
    for (std::size_t b = 0; b < rows_at.size(); ++b) EXPECT_LE(rows_at[b], 1) << "byte " << b << " of the record";
}

// Every field set to its own value through the table comes back as that value:
// no two entries share a member, and every element reaches its own place.
TEST(ParameterTable, EveryElementHasItsOwnPlace) {
    Parameters p;
    int n = 0;
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i) f.set_element(p, i, 1000.0 + n++);
    n = 0;
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i) {
            const double expected = 1000.0 + n++;
            EXPECT_EQ(f.element(p, i), expected) << f.name() << " element " << i;
        }
}

TEST(ParameterTable, TheDefaultsHoldAndBadValuesAreNamed) {
    EXPECT_EQ(parameters_problem(Parameters{}), "");
    struct Case {
        const char* name;
        int element;
        double value;
        std::string problem;
    };
    const Case cases[] = {
        {"preferences.discount_factor", 0, 1.5, "preferences.discount_factor: must be in (0, 1], not 1.5"},
        {"preferences.discount_factor", 0, 0.0, "preferences.discount_factor: must be in (0, 1], not 0"},
        {"preferences.risk_aversion", 0, NAN, "preferences.risk_aversion: must be > 0, not nan"},
        {"abilities.sd_employee", 0, 0.0, "abilities.sd_employee: must be > 0, not 0"},
        {"initial_wealth.family_wealth_sd", 0, -1.0, "initial_wealth.family_wealth_sd: must be >= 0, not -1"},
        {"retirement.survival", 3, 1.25, "retirement.survival: element 3: must be in [0, 1], not 1.25"},
        {"initial_wealth.bracket_shares", 17, 101.0,
         "initial_wealth.bracket_shares: row 1, element 2: must be in [0, 100], not 101"},
        {"initial_wealth.bracket_capital", 0, 5000.0,
         "initial_wealth.bracket_capital: element 0: must be a multiple of 10000 from -60000 to 600000, not 5000"},
        {"education.lowest_elite_ability", 0, 8.0, "education.lowest_elite_ability: must be from 0 to 7, not 8"},
        {"simulation.population", 0, 0.0, "simulation.population: must be from 1 to 10000000, not 0"},
        {"simulation.seed_offset", 0, -1.0, "simulation.seed_offset: must be from 0 to 2147481659, not -1"},
        {"equilibrium.start_interest_rate", 0, INFINITY, "equilibrium.start_interest_rate: must be > 0, not inf"},
        {"equilibrium.start_tax_rate", 0, 1.0, "equilibrium.start_tax_rate: must be in [0, 1), not 1"},
    };
    for (const Case& c : cases) {
        Parameters p;
        find_parameter(c.name)->set_element(p, c.element, c.value);
        EXPECT_EQ(parameters_problem(p), c.problem);
        EXPECT_THROW(build_model(p), std::invalid_argument) << c.name;
    }
}

// The largest seed offset keeps the first generation's normal chain (base 1987) at 2147483646.
TEST(ParameterTable, SeedsStayWhereTheirGeneratorsNeverReachZero) {
    Parameters p;
    p.simulation.seed_offset = 2147481659;
    const Model m = build_model(p);
    EXPECT_EQ(m.gen1_normal_seed, 2147483646);
    EXPECT_EQ(m.gen2_normal_seed, 2147481661);
    EXPECT_EQ(m.ability_seed, 2147481660u);
    EXPECT_EQ(m.rand_seed, 2147481660u);
}

struct DerivedCase {
    const char* what;
    double actual;
    double expected;
};

// The default's derived values as the formulas see them: a single-precision
// parameter widened, a sum with a double formed in double, a sub-expression of
// floats formed in single precision first.
TEST(Model, DerivedValuesAreFormedInThePrecisionOfTheFormulas) {
    const Model m = build_model(Parameters{});
    const DerivedCase cases[] = {
        {"discount factor widened", m.discount, 0.8149999976158142},
        {"survival*discount at 65 in single precision", m.retirement_discount[0], 0.7742499709129333},
        {"survival*discount at 95 in single precision", m.retirement_discount[6], 0.30969998240470886},
        {"1 - depreciation in double", m.one_minus_depreciation, 0.7339000105857849},
        {"1 + borrowing limit in double", m.one_plus_borrowing, 2.2200000286102295},
        {"1/(nu - 1) of NON_INCORP in single precision", m.non_incorp.exponent, -2.500000238418579},
        {"1/(nu - 1) of INCORP in single precision", m.incorp.exponent, -3.3333332538604736},
        {"INCORP level widened", m.incorp.level, 4.099999904632568},
        {"altruism widened", m.altruism, 0.006000000052154064},
        {"production level widened", m.production_level, 2186.330078125},
        {"1 - alpha in single precision", m.labour_share, 0.7544000148773193},
        {"alpha widened", m.capital_share, 0.24560000002384186},
        {"A*alpha in single precision", m.capital_factor, 536.962646484375},
        {"utility exponent 1 - sigma", m.utility.exponent, -0.5},
        {"start interest rate widened", m.start.interest_rate, 0.21699999272823334},
        {"interest tolerance", m.tolerances.interest_rate, 0.00021699999272823333},
        {"top bracket's grid index", static_cast<double>(m.initial_capital_index[INITIAL_CAPITAL_BRACKETS - 1]), 35},
    };
    for (const DerivedCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(m.gen1_normal_seed, 1987);
    EXPECT_EQ(m.gen2_normal_seed, 2);
}

// A changed parameter widens the same way: 0.3f meets the doubles as 0.30000001192092896.
TEST(Model, ChangedParametersWidenLikeTheDefaults) {
    Parameters p;
    p.business.depreciation = 0.3f;
    p.business.capital_share_non_incorp = 0.5f;
    p.preferences.discount_factor = 0.9f;
    p.retirement.survival[0] = 0.7f;
    const Model m = build_model(p);
    EXPECT_EQ(m.depreciation, 0.30000001192092896);
    EXPECT_EQ(m.one_minus_depreciation, 1.0 - 0.30000001192092896);
    EXPECT_EQ(m.non_incorp.exponent, 1.0f / (0.5f - 1.0f));
    EXPECT_EQ(m.retirement_discount[0], static_cast<double>(0.7f * 0.9f));
    EXPECT_NE(m.retirement_discount[0], 0.7 * 0.9);
}

} // namespace
