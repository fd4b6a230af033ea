/*
 * Fixes which random numbers a first generation gets, person by person. Abilities come from the
 * shared rng, seeded 1; family wealth, income and taste shocks come from one r8_normal chain
 * seeded 1987. The tests replay these sources on their own and compare exactly, so an added,
 * dropped or reordered draw shifts the later ones and fails. nearest_grid_index, which turns a
 * normal draw into a shock index, is tested separately first.
 */
#include "simulation/grid_index.h"
#include "simulation/population_draws.h"

#include <cmath>
#include <cstdlib>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>
#include <gtest/gtest.h>

#include "model/constants.h"
#include "norm_gen/seeded_generators.h"
#include "simulation/normal_draw_functor.h"
#include "simulation/person_draws.h"

#include "tests/support/default_model.h"

namespace {

struct GridCase {
    double x;
    int expected;
};

TEST(NearestGridIndex, RoundsHalvesAwayFromZeroAndClamps) {
    // Grid -3, -2, ..., 3: the index is x + 3 rounded.
    const GridCase cases[] = {
        {-0.5, 3},  // 2.5 rounds up, not to the even 2
        {-1.5, 2},  // 1.5 rounds up
        {0.49, 3}, {0.5, 4}, {2.5, 6},
        {3.6, 6},   // 7 before the clamp
        {-3.4, 0},  // -0.4 rounds to 0
        {-3.5, 0},  // -0.5 rounds away from zero to -1, then the clamp
        {-3.6, 0}, {1e300, 6}, {-1e300, 0},
    };
    // The clamp must also hold for 1e300, whose rounded value no int can represent; converting it
    // before clamping would be undefined behaviour.
    for (const GridCase& c : cases) EXPECT_EQ(nearest_grid_index(c.x, -3.0, 1.0), c.expected) << "x = " << c.x;
}

// Indices 0 and 1 meet half a step above the lowest point, at about -0.5833: -0.59 lies 0.47 steps
// up and -0.57 lies 0.56. The top mirrors this, and 0.82 comes to 6.51 steps, rounds to 7 and is
// clamped to 6.
TEST(NearestGridIndex, AbilityGridEnds) {
    const double lowest = static_cast<double>(-0.7f);
    const double step = 0.23333333432674408;
    EXPECT_EQ(nearest_grid_index(-0.59, lowest, step), 0);
    EXPECT_EQ(nearest_grid_index(-0.57, lowest, step), 1);
    EXPECT_EQ(nearest_grid_index(0.57, lowest, step), 5);
    EXPECT_EQ(nearest_grid_index(0.59, lowest, step), 6);
    EXPECT_EQ(nearest_grid_index(-0.82, lowest, step), 0);
    EXPECT_EQ(nearest_grid_index(0.82, lowest, step), 6);
}

// The fields the draws write; everything else of a record stays untouched.
void expect_same_draws(const PersonRecord& a, const PersonRecord& b, int i) {
    // A failed ASSERT returns from this helper only, so a loop over people goes on and reports the
    // first difference of each person.
    ASSERT_EQ(a.abi_em_draw, b.abi_em_draw) << "person " << i;
    ASSERT_EQ(a.abi_ub_draw, b.abi_ub_draw) << "person " << i;
    ASSERT_EQ(a.abi_ib_draw, b.abi_ib_draw) << "person " << i;
    ASSERT_EQ(a.abi_em_idx, b.abi_em_idx);
    ASSERT_EQ(a.abi_ub_idx, b.abi_ub_idx);
    ASSERT_EQ(a.abi_ib_idx, b.abi_ib_idx);
    ASSERT_EQ(a.cap_idx[0], b.cap_idx[0]) << "person " << i;
    ASSERT_EQ(a.fam_cap_idx, b.fam_cap_idx) << "person " << i;
    ASSERT_EQ(a.consump_c_idx, b.consump_c_idx);
    ASSERT_EQ(a.consump_e_idx, b.consump_e_idx);
    for (int t = 0; t < AGE; ++t) {
        ASSERT_EQ(a.w_shock_idx[t], b.w_shock_idx[t]) << "person " << i << " t " << t;
        ASSERT_EQ(a.n_shock_idx[t], b.n_shock_idx[t]) << "person " << i << " t " << t;
        ASSERT_EQ(a.i_shock_idx[t], b.i_shock_idx[t]) << "person " << i << " t " << t;
        ASSERT_EQ(a.consump_n_idx[t], b.consump_n_idx[t]) << "person " << i << " t " << t;
        ASSERT_EQ(a.consump_i_idx[t], b.consump_i_idx[t]) << "person " << i << " t " << t;
        ASSERT_EQ(a.survival_draw[t], b.survival_draw[t]) << "person " << i << " t " << t;
    }
}

class PopulationDraws : public ::testing::Test {
protected:
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
};

// The runs can match only while the draw resets all the state its generators share, including the
// value r8_normal keeps back between calls.
TEST_F(PopulationDraws, RepeatWhateverTheGeneratorsDrewBefore) {
    Population first = make_population(DEFAULT_PEOPLE);
    draw_gen1_population(model, first);

    // Disturb all three sources: an odd number of r8_normal calls on another
    // seed leaves a value waiting, and rand and rng move on.
    int other_seed = 12345;
    r8_normal(0.0, 1.0, other_seed);
    std::srand(77);
    std::rand();
    Eigen::internal::scalar_normal_dist_op::rng.seed(99);
    Eigen::internal::scalar_normal_dist_op::rng();

    Population second = make_population(DEFAULT_PEOPLE);
    draw_gen1_population(model, second);
    for (int i = 0; i < DEFAULT_PEOPLE; ++i) expect_same_draws(first[i], second[i], i);
}

// A person's three abilities are drawn one after the other before the next person's. Drawing one
// ability for all people first would give other numbers from the same seed.
TEST_F(PopulationDraws, AbilitiesFillColumnByColumnFromRngSeededOne) {
    Population gen1 = make_population(DEFAULT_PEOPLE);
    draw_gen1_population(model, gen1);

    boost::random::mt19937 engine(1);
    boost::random::normal_distribution<double> normal(0.0, 1.0);
    // The product is rounded to float before it is widened, so the root is about 0.3499999928 and
    // not 0.35; exact comparison needs the same detour. All three abilities share this value.
    const double sd = std::sqrt(static_cast<double>(DEFAULTS.abilities.sd_employee * DEFAULTS.abilities.sd_employee));
    EXPECT_EQ(static_cast<double>(DEFAULTS.abilities.sd_employee * DEFAULTS.abilities.sd_employee), 0.1224999949336052);
    for (int i = 0; i < DEFAULT_PEOPLE; ++i) {
        // Initialisers within one declaration run from left to right, which keeps the draws in the
        // order em, ub, ib.
        const double em = normal(engine), ub = normal(engine), ib = normal(engine);
        ASSERT_EQ(gen1[i].abi_em_draw, sd * em) << "person " << i;
        ASSERT_EQ(gen1[i].abi_ub_draw, sd * ub) << "person " << i;
        ASSERT_EQ(gen1[i].abi_ib_draw, sd * ib) << "person " << i;
    }
}

// Replays the r8_normal chain from 1987: all family-wealth draws first, then
// 47 working-age draws per person, then 32 retirement-age draws per person.
TEST_F(PopulationDraws, NormalShocksFollowPassOrderOnOneSeed) {
    Population gen1 = make_population(DEFAULT_PEOPLE);
    draw_gen1_population(model, gen1);

    int seed = 1987;
    // The results are dropped: these calls only move the seed past the wealth draws. With 1 + 47 +
    // 32 = 80 draws per person the total is even, so the chain leaves no value waiting when the
    // replay starts.
    for (int i = 0; i < DEFAULT_PEOPLE; ++i) r8_normal(0.0, static_cast<double>(DEFAULTS.initial_wealth.family_wealth_sd), seed);
    // Captures seed by reference, so each call takes the next draw of the chain and the calls must
    // stand in drawing order.
    const auto index = [&](float sd, const double* grid, double step) {
        return nearest_grid_index(r8_normal(0.0, static_cast<double>(sd), seed), grid[0], step);
    };
    const double w = 0.5, n = 0.3866666555404663, i_step = 0.5;
    const double cn = 0.0005999999702908099, ci = 0.0003333333588670939, taste = 0.06666667014360428;
    for (int i = 0; i < DEFAULT_PEOPLE; ++i) {
        const PersonRecord& p = gen1[i];
        for (int t = 0; t < RETIRE_AGE; ++t) {
            // gtest evaluates each argument once, so one assertion takes exactly one draw. Five
            // per period over 9 periods and the two education tastes make 47.
            ASSERT_EQ(p.w_shock_idx[t], index(DEFAULTS.earnings.wage_shock_sd, sp.w_shock_grid, w)) << "person " << i << " t " << t;
            ASSERT_EQ(p.n_shock_idx[t], index(DEFAULTS.business.shock_sd_non_incorp, sp.n_shock_grid, n));
            ASSERT_EQ(p.i_shock_idx[t], index(DEFAULTS.business.shock_sd_incorp, sp.i_shock_grid, i_step));
            ASSERT_EQ(p.consump_n_idx[t], index(DEFAULTS.preferences.taste_sd_non_incorp, sp.consump_n_grid, cn));
            ASSERT_EQ(p.consump_i_idx[t], index(DEFAULTS.preferences.taste_sd_incorp, sp.consump_i_grid, ci));
        }
        ASSERT_EQ(p.consump_c_idx, index(DEFAULTS.preferences.taste_sd_college, sp.consump_c_grid, taste)) << "person " << i;
        ASSERT_EQ(p.consump_e_idx, index(DEFAULTS.preferences.taste_sd_elite, sp.consump_e_grid, taste)) << "person " << i;
    }
    for (int i = 0; i < DEFAULT_PEOPLE; ++i) {
        const PersonRecord& p = gen1[i];
        for (int t = RETIRE_AGE; t < AGE; ++t) {
            ASSERT_EQ(p.n_shock_idx[t], index(DEFAULTS.business.shock_sd_non_incorp, sp.n_shock_grid, n)) << "person " << i << " t " << t;
            ASSERT_EQ(p.i_shock_idx[t], index(DEFAULTS.business.shock_sd_incorp, sp.i_shock_grid, i_step));
            ASSERT_EQ(p.consump_n_idx[t], index(DEFAULTS.preferences.taste_sd_non_incorp, sp.consump_n_grid, cn));
            ASSERT_EQ(p.consump_i_idx[t], index(DEFAULTS.preferences.taste_sd_incorp, sp.consump_i_grid, ci));
            // Takes no draw from the chain: four per period over 8 periods make the 32, and a
            // fifth would shift everyone after this person.
            ASSERT_EQ(p.w_shock_idx[t], 0) << "the wage shock of retirement is never drawn";
        }
    }
}

TEST_F(PopulationDraws, InitialStatesStayOnTheirGrids) {
    Population gen1 = make_population(DEFAULT_PEOPLE);
    draw_gen1_population(model, gen1);
    for (const PersonRecord& p : gen1) {
        const int k = p.cap_idx[0];
        ASSERT_TRUE((k >= 6 && k <= 16) || k == 19 || k == 24 || k == 29 || k == 35) << k;
        ASSERT_GE(p.fam_cap_idx, 6);
        ASSERT_LE(p.fam_cap_idx, 66);
        for (int t = RETIRE_AGE; t < AGE; ++t) ASSERT_EQ(p.survival_draw[t], 0);
    }
}

} // namespace
