// The seven-point grids, cell probabilities and ability transition tables.
// Grid points are exact results of single-precision steps, so they are
// compared bit for bit.
#include "model/shock_processes.h"

#include "model/constants.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/default_model.h"

namespace {

// Built on the first call and shared by the tests that use it. The static object also outlives the
// case tables below, which hold references into it.
const ShockProcesses& shocks() {
    static const ShockProcesses built = build_shock_processes(DEFAULTS);
    return built;
}

using Vector = double[GRID_POINTS];
using Table = double[GRID_POINTS][GRID_POINTS];

// The reference to an array keeps its length in the type, so a grid of another size would not
// compile. The expected side is a bare pointer and must point to GRID_POINTS values, which nothing
// checks.
struct GridCase {
    const char* name;
    const Vector& grid;
    const double* expected;
};

// The ends are the float nearest 0.7 widened to double. The inner points are not exact mirror
// images (-0.23333331942558289 against 0.23333334922790527), so the upper half cannot be had by
// flipping signs.
const double ABILITY_POINTS[GRID_POINTS] = {-0.699999988079071,  -0.46666663885116577, -0.23333331942558289, 0.0,
                                            0.23333334922790527, 0.46666663885116577,  0.699999988079071};
// Multiples of one half are exact in binary, so no rounding shows here.
const double WIDE_SHOCK_POINTS[GRID_POINTS] = {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5};
const double N_SHOCK_POINTS[GRID_POINTS] = {-1.159999966621399, -0.7733333110809326, -0.3866666555404663, 0.0,
                                            0.3866666555404663, 0.7733333110809326,  1.159999966621399};
// Not 0 and 0.0018: the middle and top points carry the float rounding.
const double N_TASTE_POINTS[GRID_POINTS] = {-0.0017999999690800905, -0.0012000000569969416, -0.0006000000284984708,
                                            1.1641532182693481e-10,  0.000599999912083149,   0.001199999824166298,
                                            0.0018000002019107342};
// Unlike the points of consump_n_grid, the middle one here is exactly zero, though its neighbours
// still differ in size.
const double I_TASTE_POINTS[GRID_POINTS] = {-0.0010000000474974513, -0.0006666666595265269, -0.00033333332976326346,
                                            0.0,                     0.0003333333879709244,  0.0006666667759418488,
                                            0.0010000000474974513};
// Expected for both consump_c_grid and consump_e_grid.
const double SCHOOL_TASTE_POINTS[GRID_POINTS] = {-0.20000000298023224, -0.13333332538604736, -0.06666666269302368, 0.0,
                                                 0.06666667759418488,  0.13333334028720856,  0.20000000298023224};

TEST(ShockProcessesTest, GridPointsAreTheSinglePrecisionValues) {
    const ShockProcesses& sp = shocks();
    const GridCase cases[] = {
        {"abi_em_grid", sp.abi_em_grid, ABILITY_POINTS},
        {"abi_ub_grid", sp.abi_ub_grid, ABILITY_POINTS},
        {"abi_ib_grid", sp.abi_ib_grid, ABILITY_POINTS},
        {"w_shock_grid", sp.w_shock_grid, WIDE_SHOCK_POINTS},
        {"i_shock_grid", sp.i_shock_grid, WIDE_SHOCK_POINTS},
        {"n_shock_grid", sp.n_shock_grid, N_SHOCK_POINTS},
        {"consump_n_grid", sp.consump_n_grid, N_TASTE_POINTS},
        {"consump_i_grid", sp.consump_i_grid, I_TASTE_POINTS},
        {"consump_c_grid", sp.consump_c_grid, SCHOOL_TASTE_POINTS},
        {"consump_e_grid", sp.consump_e_grid, SCHOOL_TASTE_POINTS},
    };
    // Exact equality is intended: a tolerance would hide a step done in double instead of float.
    // The name and index identify the failing point, since one loop covers all the grids.
    for (const GridCase& c : cases)
        for (int i = 0; i < GRID_POINTS; ++i) EXPECT_EQ(c.grid[i], c.expected[i]) << c.name << "[" << i << "]";
}

struct ProbabilityCase {
    const char* name;
    const Vector& prob;
};

// The stored step is not quite the gap between stored points. For the abilities the first gap is
// about 0.2333333492, while the step is 0.2333333343, so code that needs the step cannot recover
// it exactly by subtracting neighbours.
TEST(ShockProcessesTest, EachGridsSpacingIsItsSinglePrecisionStep) {
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
    struct Case {
        const char* grid;
        double step;
        double expected;
    };
    const Case cases[] = {
        {"abi_em", sp.abi_em_step, 0.23333333432674408},     {"abi_ub", sp.abi_ub_step, 0.23333333432674408},
        {"abi_ib", sp.abi_ib_step, 0.23333333432674408},     {"w_shock", sp.w_shock_step, 0.5},
        {"n_shock", sp.n_shock_step, 0.3866666555404663},    {"i_shock", sp.i_shock_step, 0.5},
        {"consump_n", sp.consump_n_step, 0.0005999999702908099}, {"consump_i", sp.consump_i_step, 0.0003333333588670939},
        {"consump_c", sp.consump_c_step, 0.06666667014360428},   {"consump_e", sp.consump_e_step, 0.06666667014360428},
    };
    for (const Case& c : cases) EXPECT_EQ(c.step, c.expected) << c.grid;
}

// The shape is a normal distribution cut halfway between points, with the end cells taking the
// whole tails. Points lie 2/3 of a standard deviation apart, so the lowest, at -2, has its cell
// end at -5/3, and the normal probability below that is 0.04779035. The next cell runs from -5/3
// to -1 and holds 0.1108649.
TEST(ShockProcessesTest, EveryProbabilityVectorHasTheTwoSigmaCellShape) {
    const ShockProcesses& sp = shocks();
    // All grids span +-2 standard deviations; only rounding separates them.
    const double shape[GRID_POINTS] = {0.04779035, 0.11086490, 0.21078608, 0.26111732,
                                       0.21078608, 0.11086490, 0.04779035};
    const ProbabilityCase cases[] = {
        {"w_shock_prob", sp.w_shock_prob},     {"n_shock_prob", sp.n_shock_prob},
        {"i_shock_prob", sp.i_shock_prob},     {"consump_n_prob", sp.consump_n_prob},
        {"consump_i_prob", sp.consump_i_prob}, {"consump_c_prob", sp.consump_c_prob},
        {"consump_e_prob", sp.consump_e_prob},
    };
    for (const ProbabilityCase& c : cases) {
        double sum = 0.0;
        for (int i = 0; i < GRID_POINTS; ++i) {
            EXPECT_NEAR(c.prob[i], shape[i], 5e-8) << c.name << "[" << i << "]";
            sum += c.prob[i];
        }
        // Much tighter than the cell checks, which together would let the sum drift by 7 * 5e-8 =
        // 3.5e-7.
        EXPECT_NEAR(sum, 1.0, 1e-15) << c.name;
    }
}

// The two tails differ by about 1.2e-8. That passes the 5e-8 tolerance of the shape test, so a
// bound of 5e-13 is needed to see it.
TEST(ShockProcessesTest, RoundingOfTheGridSeparatesTheTailCells) {
    const ShockProcesses& sp = shocks();
    EXPECT_NEAR(sp.consump_i_prob[6], 0.047790344552, 5e-13);
    EXPECT_NEAR(sp.consump_i_prob[0], 0.047790356133, 5e-13);
    // Grids that are exact in single precision give identical vectors.
    for (int i = 0; i < GRID_POINTS; ++i) {
        EXPECT_EQ(sp.w_shock_prob[i], sp.i_shock_prob[i]) << i;
        // Both grids hold the same seven points; the equality would be lost if one of the two were
        // given its own spread.
        EXPECT_EQ(sp.consump_c_prob[i], sp.consump_e_prob[i]) << i;
    }
}

struct TransitionCase {
    const char* name;
    // The first index is the parent's grid point and the second the child's, so a row is one
    // distribution.
    const Table& table;
    double corner;  // [0][0] to six decimals
};

// The entries refer to tables inside sp and copy nothing, so sp must outlive the returned array.
std::array<TransitionCase, 3> transition_cases(const ShockProcesses& sp) {
    return {{
        {"abi_em_trans", sp.abi_em_trans, 0.320369},
        {"abi_ub_trans", sp.abi_ub_trans, 0.071233},
        {"abi_ib_trans", sp.abi_ib_trans, 0.193062},
    }};
}

// The corner tells the three tables apart, because it depends on how strongly ability persists.
// Row 3 belongs to a parent at ability 0, where persistence has nothing to carry over, so one
// expected row serves all the tables.
TEST(ShockProcessesTest, TransitionTablesFollowEachPersistence) {
    const ShockProcesses& sp = shocks();
    const auto cases = transition_cases(sp);
    // The values have six decimals, so the tolerance of 5e-7 is half a unit in the last one.
    const double centre_row[GRID_POINTS] = {0.047790, 0.110865, 0.210786, 0.261117, 0.210786, 0.110865, 0.047790};
    for (const TransitionCase& c : cases) {
        EXPECT_NEAR(c.table[0][0], c.corner, 5e-7) << c.name;
        for (int k = 0; k < GRID_POINTS; ++k) EXPECT_NEAR(c.table[3][k], centre_row[k], 5e-7) << c.name << " k=" << k;
    }
    EXPECT_NEAR(sp.abi_em_trans[6][6], 0.320369, 5e-7);
}

// Compares exactly, which requires the tables to be built through the same arithmetic as
// build_cell_probabilities. The cells come from the employee grid and spread alone, so the checks
// on the other two tables also demand that all three abilities share both.
TEST(ShockProcessesTest, CentralParentRowIsTheAbilityCellDistribution) {
    const ShockProcesses& sp = shocks();
    double cells[GRID_POINTS];
    // Fills the whole array, which is uninitialised until this call.
    build_cell_probabilities(sp.abi_em_grid, DEFAULTS.abilities.sd_employee, cells);
    for (int k = 0; k < GRID_POINTS; ++k) {
        EXPECT_EQ(sp.abi_em_trans[3][k], cells[k]) << k;
        EXPECT_EQ(sp.abi_ub_trans[3][k], cells[k]) << k;
        EXPECT_EQ(sp.abi_ib_trans[3][k], cells[k]) << k;
    }
}

// Turning a table by half a turn should give it back: [0][0] pairs with [6][6] and [1][4] with
// [5][2], while row 3 is paired with itself reversed. The 6 is the last index of a seven-point
// grid and would have to follow a change of GRID_POINTS.
TEST(ShockProcessesTest, TransitionRowsSumToOneAndMirrorEachOther) {
    const auto cases = transition_cases(shocks());
    for (const TransitionCase& c : cases) {
        for (int j = 0; j < GRID_POINTS; ++j) {
            double sum = 0.0;
            for (int k = 0; k < GRID_POINTS; ++k) {
                sum += c.table[j][k];
                // The float grid is not exactly symmetric, so the mirror holds to ~1e-8.
                EXPECT_NEAR(c.table[6 - j][6 - k], c.table[j][k], 5e-8) << c.name << " j=" << j << " k=" << k;
            }
            // Only rows are distributions; nothing here constrains the column sums.
            EXPECT_NEAR(sum, 1.0, 1e-15) << c.name << " row " << j;
        }
    }
}

}  // namespace
