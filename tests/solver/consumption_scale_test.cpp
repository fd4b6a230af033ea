// Consumption scaled in the utility: the stages search u(c) + ev/s^(1 - sigma) and
// scale the value back (solver/saving_search.h); the state-by-state reference scans
// u(s*c) + ev literally. The two agree on every choice and on every value to rounding,
// at several scales and risk aversions; at scale 1 the stages are the unscaled ones,
// bit for bit (the other stage tests and the pinned outputs).
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"
#include "tests/solver/reference/reference_solution.h"
#include "tests/support/restored_states.h"
#include "tests/support/solved_model.h"

namespace {

const int CELLS[] = {0, 400, SOLVER_CELLS - 1};

Model scaled_model(float sigma, double scale) {
    Parameters p;
    p.preferences.risk_aversion = sigma;
    p.preferences.consumption_scale = scale;
    return build_model(p);
}

// Within rounding: the two forms of u(s*c) differ in their last bits (a NaN, of a
// negative consumption, is NaN in both).
bool close(double a, double b) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return true;
    return std::fabs(a - b) <= 1e-12 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

::testing::AssertionResult same_choices_close_values(const StateOptions& a, const StateOptions& b) {
    for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
        if (!close(a.value[slot], b.value[slot]))
            return ::testing::AssertionFailure() << "slot " << slot << ": " << a.value[slot] << " vs " << b.value[slot];
        for (int s = 0; s < SHOCK; ++s)
            if (a.next_capital[slot][s] != b.next_capital[slot][s])
                return ::testing::AssertionFailure() << "slot " << slot << " shock " << s << ": next capital "
                                                     << int(a.next_capital[slot][s]) << " vs "
                                                     << int(b.next_capital[slot][s]);
    }
    return ::testing::AssertionSuccess();
}

class ScaledStages : public ::testing::TestWithParam<std::tuple<float, double>> {};

TEST_P(ScaledStages, MatchTheLiteralScaledReference) {
    SolvedModel& solved = solved_model();
    ModelStorage& st = solved.storage;
    const Prices& prices = solved.prices;
    const Model m = scaled_model(std::get<0>(GetParam()), std::get<1>(GetParam()));
    ASSERT_TRUE(m.consumption.active);
    for (int p : {16, 12, 9})
        for (int cell : CELLS) {
            const RestoredStates<StateOptions> restore(st.retirement, retirement_index(0, p, cell, 0), CAP);
            solve_retirement_cell(m, st, prices, 0, p, cell);
            for (int k = 0; k < CAP; ++k)
                ASSERT_TRUE(same_choices_close_values(st.retirement[retirement_index(0, p, cell, k)],
                                                      reference_retirement_options(m, st, prices, p, cell, k)))
                    << "retirement period " << p << " cell " << cell << " k " << k;
        }
    for (int age : {8, 5, 0})
        for (int cell : CELLS) {
            const RestoredStates<StateOptions> restore(st.working, working_index(0, age, cell, 0), CAP);
            solve_working_age_cell(m, st, prices, 0, age, cell);
            for (int k = 0; k < CAP; ++k)
                ASSERT_TRUE(same_choices_close_values(st.working[working_index(0, age, cell, k)],
                                                      reference_working_options(m, st, prices, age, cell, k)))
                    << "working age " << age << " cell " << cell << " k " << k;
        }
    for (int cell : {0, 58, ABILITY_CELLS - 1}) {
        const RestoredStates<SchoolOptions> schools(st.schooling, schooling_index(0, cell, 0, 0), CAP * CAP);
        const RestoredStates<double> no_college(st.no_college_value, no_college_index(0, cell, 0), CAP);
        solve_schooling_cell(m, st, prices.interest_rate, solved.subsidy, 0, cell);
        for (int own = 0; own < CAP; ++own)
            for (int family = 0; family < CAP; family += 11) {
                const ReferenceSchooling ref =
                    reference_schooling(m, st, prices.interest_rate, solved.subsidy, cell, own, family);
                const SchoolOptions& got = st.schooling[schooling_index(0, cell, own, family)];
                ASSERT_TRUE(close(got.college, ref.schools.college) && close(got.elite, ref.schools.elite) &&
                            got.college_next == ref.schools.college_next && got.elite_next == ref.schools.elite_next)
                    << "schooling cell " << cell << " own " << own << " family " << family;
            }
    }
}

// The whole transfer stage (its child values divided with the continuation) against
// the literal joint scan of u(s*c) + ev + cv.
TEST_P(ScaledStages, TransferStageMatchesTheLiteralScaledReference) {
    SolvedModel& solved = solved_model();
    ModelStorage& st = solved.storage;
    const Model m = scaled_model(std::get<0>(GetParam()), std::get<1>(GetParam()));
    std::vector<TransferOptions> transfers = make_transfer_work();
    const RestoredStates<StateOptions> restore(st.working, working_index(0, VIVOS_AGE, 0, 0),
                                               std::size_t(SOLVER_CELLS) * CAP);
    // The reference reads the stored period 7 and the schooling values, which the stage leaves alone.
    std::vector<ReferenceTransferState> want;
    for (int cell : {0, 686})
        for (int k : {6, 20, 66}) want.push_back(reference_transfer_state(m, st, solved.prices, cell, k));
    solve_parental_transfer(m, st, transfers, solved.prices, 0, VIVOS_AGE);
    std::size_t i = 0;
    for (int cell : {0, 686})
        for (int k : {6, 20, 66}) {
            const ReferenceTransferState& ref = want[i++];
            ASSERT_TRUE(same_choices_close_values(st.working[working_index(0, VIVOS_AGE, cell, k)], ref.options))
                << "cell " << cell << " k " << k;
            for (int slot = 0; slot < OPTION_SLOTS; ++slot)
                for (int s = 0; s < SHOCK; ++s)
                    ASSERT_EQ(transfers[transfer_index(0, cell, k)].transfer[slot][s], ref.transfers.transfer[slot][s])
                        << "cell " << cell << " k " << k << " slot " << slot << " shock " << s;
        }
}

// Below and above 1, at the log, the default and a steeper risk aversion.
INSTANTIATE_TEST_SUITE_P(ScaleAndRiskAversion, ScaledStages,
                         ::testing::Combine(::testing::Values(1.0f, 1.5f, 3.0f), ::testing::Values(0.93, 1.0625)));

} // namespace
