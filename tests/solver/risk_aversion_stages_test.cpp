// The stages at other risk aversions against the state-by-state reference: the
// screened searches must find the literal first maximiser, value and index, for
// every risk aversion. Each stage solves a few cells of a few periods of a model
// with the changed risk aversion, reading the solved model's next periods as
// its inputs, and puts the cells back afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "solver/child_values.h"
#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/transfer_reach.h"
#include "solver/working_age.h"
#include "tests/solver/reference/reference_solution.h"
#include "tests/support/restored_states.h"
#include "tests/support/solved_model.h"

namespace {

// Cells of every education, the lowest and highest abilities among them.
const int CELLS[] = {0, 171, 400, 686, SOLVER_CELLS - 1};
const int ABILITY_CELLS_TESTED[] = {0, 58, ABILITY_CELLS - 1};

Model with_risk_aversion(float sigma) {
    Parameters p;
    p.preferences.risk_aversion = sigma;
    return build_model(p);
}

class StagesAtEveryRiskAversion : public ::testing::TestWithParam<float> {};

TEST_P(StagesAtEveryRiskAversion, MatchTheStateByStateReference) {
    SolvedModel& solved = solved_model();
    ModelStorage& st = solved.storage;
    const Prices& prices = solved.prices;
    const Model m = with_risk_aversion(GetParam());
    for (int p : {16, 12, 9})
        for (int cell : CELLS) {
            const RestoredStates<StateOptions> restore(st.retirement, retirement_index(0, p, cell, 0), CAP);
            solve_retirement_cell(m, st, prices, 0, p, cell);
            for (int k = 0; k < CAP; ++k)
                ASSERT_TRUE(same_state(st.retirement[retirement_index(0, p, cell, k)],
                                       reference_retirement_options(m, st, prices, p, cell, k)))
                    << "retirement period " << p << " cell " << cell << " k " << k;
        }
    for (int age : {8, 5, 0})
        for (int cell : CELLS) {
            const RestoredStates<StateOptions> restore(st.working, working_index(0, age, cell, 0), CAP);
            solve_working_age_cell(m, st, prices, 0, age, cell);
            for (int k = 0; k < CAP; ++k)
                ASSERT_TRUE(same_state(st.working[working_index(0, age, cell, k)],
                                       reference_working_options(m, st, prices, age, cell, k)))
                    << "working age " << age << " cell " << cell << " k " << k;
        }
    for (int cell : ABILITY_CELLS_TESTED) {
        const RestoredStates<SchoolOptions> schools(st.schooling, schooling_index(0, cell, 0, 0), CAP * CAP);
        const RestoredStates<double> no_college(st.no_college_value, no_college_index(0, cell, 0), CAP);
        solve_schooling_cell(m, st, prices.interest_rate, solved.subsidy, 0, cell);
        for (int own = 0; own < CAP; ++own)
            for (int family = 0; family < CAP; family += 11) {
                const ReferenceSchooling ref =
                    reference_schooling(m, st, prices.interest_rate, solved.subsidy, cell, own, family);
                ASSERT_TRUE(same_bits(st.no_college_value[no_college_index(0, cell, own)], ref.no_college));
                ASSERT_TRUE(same_state(st.schooling[schooling_index(0, cell, own, family)], ref.schools))
                    << "schooling cell " << cell << " own " << own << " family " << family;
            }
    }
}

// The joint search of the transfer stage, with the child values of the solved model.
TEST_P(StagesAtEveryRiskAversion, TransferStageMatchesTheReference) {
    SolvedModel& solved = solved_model();
    ModelStorage& st = solved.storage;
    static const std::vector<double> cv = child_values(solved.model, st, 0);
    const Model m = with_risk_aversion(GetParam());
    std::vector<TransferOptions> transfers(TRANSFER_STATES);
    for (int cell : {0, 686}) {
        const RestoredStates<StateOptions> restore(st.working, working_index(0, VIVOS_AGE, cell, 0), CAP);
        solve_parental_transfer_cell(m, st, transfers, cv, solved.prices, 0, VIVOS_AGE, cell);
        for (int k : {6, 7, 20, 66}) {
            const ReferenceTransferState ref = reference_transfer_state(m, st, solved.prices, cell, k);
            ASSERT_TRUE(same_state(st.working[working_index(0, VIVOS_AGE, cell, k)], ref.options))
                << "cell " << cell << " k " << k;
            for (int slot = 0; slot < OPTION_SLOTS; ++slot)
                for (int s = 0; s < SHOCK; ++s)
                    ASSERT_EQ(transfers[transfer_index(0, cell, k)].transfer[slot][s], ref.transfers.transfer[slot][s])
                        << "cell " << cell << " k " << k << " slot " << slot << " shock " << s;
        }
    }
}

// Child values only where some parent's search reaches them: the transfer
// stage finds the same bits as with every value summed, and the values it
// sums are the full ones. At the model's prices every parent reaches every
// transfer; at a low wage and a negative interest rate about a tenth of the
// values are out of every parent's reach, most of them out of some parents'
// [exact:unreached-child-values].
TEST_P(StagesAtEveryRiskAversion, TransferStageNeedsOnlyTheReachedChildValues) {
    SolvedModel& solved = solved_model();
    ModelStorage& st = solved.storage;
    const Prices prices{500.0, -0.2, 0.0};
    static const std::vector<double> all = child_values(solved.model, st, 0);
    static const std::vector<double> largest = largest_parent_cash(solved.model, prices, VIVOS_AGE);
    static const std::vector<double> reached = child_values(solved.model, st, 0, &largest);
    long skipped = 0, summed = 0;
    for (int parent = 0; parent < ABILITY_CELLS; ++parent)
        for (int family = 0; family < CAP; ++family)
            for (int own = FIRST_TRANSFER; own < CAP; ++own) {
                const std::size_t at = child_value_index(parent, family, own);
                if (same_bits(reached[at], all[at])) {
                    ++summed;
                    continue;
                }
                ++skipped;
                ASSERT_EQ(reached[at], -INFINITY) << parent << " " << family << " " << own;
                ASSERT_FALSE(transfer_reached(largest[std::size_t(parent) * CAP + family], capital_level(own)))
                    << "a reachable value left out: parent " << parent << " family " << family << " own " << own;
            }
    ASSERT_GT(skipped, 0);
    ASSERT_GT(summed, skipped);

    const Model m = with_risk_aversion(GetParam());
    std::vector<TransferOptions> with_all(TRANSFER_STATES), with_reached(TRANSFER_STATES);
    for (int cell : {0, 6, 171, 342, 400, 686, 1028}) {
        const RestoredStates<StateOptions> restore(st.working, working_index(0, VIVOS_AGE, cell, 0), CAP);
        solve_parental_transfer_cell(m, st, with_all, all, prices, 0, VIVOS_AGE, cell);
        const std::vector<StateOptions> want(st.working.begin() + working_index(0, VIVOS_AGE, cell, 0),
                                             st.working.begin() + working_index(0, VIVOS_AGE, cell, CAP));
        solve_parental_transfer_cell(m, st, with_reached, reached, prices, 0, VIVOS_AGE, cell);
        for (int k = 0; k < CAP; ++k) {
            ASSERT_TRUE(same_state(st.working[working_index(0, VIVOS_AGE, cell, k)], want[k])) << cell << " " << k;
            ASSERT_EQ(std::memcmp(&with_all[transfer_index(0, cell, k)], &with_reached[transfer_index(0, cell, k)],
                                  sizeof(TransferOptions)),
                      0)
                << cell << " " << k;
        }
    }
}

// The log (1), a positive exponent (0.5), the default (1.5), even and odd
// integer exponents (2, 3) and a steep one (5).
INSTANTIATE_TEST_SUITE_P(RiskAversion, StagesAtEveryRiskAversion, ::testing::Values(0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f));

} // namespace
