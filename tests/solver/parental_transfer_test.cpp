/*
 * Checks the parental transfer stage and the child values it reads against slower reference
 * calculations, on the solution that solved_model() shares between tests. The child values are
 * compared first by themselves, then between two register widths. The last test feeds them to the
 * stage on one and on three threads, compares the two results, samples them against the reference
 * and finally walks the whole grid for rules on the stored indices. Since the stage overwrites
 * period 6 of the shared storage, a guard object copies that period before the first run and
 * writes it back afterwards.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/constants.h"
#include "solver/child_values.h"
#include "solver/parental_transfer.h"
#include "solver/payoffs.h"
#include "tests/solver/reference/reference_solution.h"
#include "tests/support/solved_model.h"

TEST(ParentalTransfer, ChildValuesMatchTheTermByTermSum) {
    const SolvedModel& m = solved_model();
    // The index takes the parent, then n, then m, while the reference takes m before n, so the
    // pair is swapped between the two calls below.
    const std::vector<double> cv = child_values(m.model, m.storage, 0);
    // Family capitals in every lane of the four-wide groups, the last group with its spare lane.
    for (const auto& mn : {std::pair<int, int>{6, 0}, {6, 6}, {6, 66}, {35, 12}, {66, 66}, {10, 65}, {20, 1}, {7, 63}})
        for (int parent : {0, 1, 48, 171, 200, 342})
            EXPECT_TRUE(same_bits(cv[child_value_index(parent, mn.second, mn.first)],
                                  child_value_reference(m.model, m.storage, parent, mn.first, mn.second)))
                << "parent " << parent << " m " << mn.first << " n " << mn.second;
}

// Eight family capitals per register (AVX-512, where the CPU has it) and four give the same bytes.
TEST(ParentalTransfer, ChildValuesAreTheSameInFourAndEightLanes) {
    const SolvedModel& m = solved_model();
    const std::vector<double> four = child_values_in_lanes(m.model, m.storage, 0, 4);
    const std::vector<double> eight = child_values_in_lanes(m.model, m.storage, 0, 8);
    ASSERT_EQ(four.size(), eight.size());
    EXPECT_EQ(std::memcmp(four.data(), eight.data(), four.size() * sizeof(double)), 0);
}

namespace {

// Period 6 of the shared solution, put back when the test ends, pass or fail.
struct SavedPeriodSix {
    ModelStorage& storage;
    std::vector<StateOptions> saved;
    explicit SavedPeriodSix(ModelStorage& st)
        : storage(st), saved(st.working.begin() + begin(), st.working.begin() + end()) {}
    // A failed ASSERT returns from the test body, which still runs this destructor.
    ~SavedPeriodSix() { std::copy(saved.begin(), saved.end(), storage.working.begin() + begin()); }
    // The range goes from the first state of period 6 to the first of period 7, which takes in all
    // cells and capital levels because both are nested inside the age.
    static std::ptrdiff_t begin() { return static_cast<std::ptrdiff_t>(working_index(0, VIVOS_AGE, 0, 0)); }
    static std::ptrdiff_t end() { return static_cast<std::ptrdiff_t>(working_index(0, VIVOS_AGE + 1, 0, 0)); }
};

struct ThreadCount {
    // Member initialisers run before the constructor body, so this reads the count in force before
    // the change.
    int saved = omp_get_max_threads();
    explicit ThreadCount(int n) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(saved); }
};

} // namespace

TEST(ParentalTransfer, StageIsThreadIndependentMatchesTheReferenceAndKeepsItsInvariants) {
    SolvedModel& m = solved_model();
    ModelStorage& st = m.storage;
    const SavedPeriodSix restore(st);
    const int p = VIVOS_AGE;

    std::vector<double> cv[2];
    std::vector<TransferOptions> transfers[2];
    std::vector<StateOptions> options[2];
    for (int run = 0; run < 2; ++run) {
        const ThreadCount count(run == 0 ? 1 : 3);
        cv[run] = child_values(m.model, st, 0);
        transfers[run] = make_transfer_work();
        solve_parental_transfer_cells(m.model, st, transfers[run], cv[run], m.prices, 0, p);
        // Copied out now, because the second run writes into the same period 6.
        options[run].assign(st.working.begin() + SavedPeriodSix::begin(), st.working.begin() + SavedPeriodSix::end());
    }
    ASSERT_EQ(cv[0].size(), cv[1].size());
    EXPECT_EQ(std::memcmp(cv[0].data(), cv[1].data(), cv[0].size() * sizeof(double)), 0) << "child values";
    for (std::size_t i = 0; i < options[0].size(); ++i) {
        ASSERT_TRUE(same_state(options[0][i], options[1][i])) << i;
        ASSERT_EQ(std::memcmp(&transfers[0][i], &transfers[1][i], sizeof(TransferOptions)), 0) << i;
    }

    // Sampled states against the term-by-term child values and the plain double loop.
    for (const auto& [cell, k] : {std::pair<int, int>{0, 0}, {0, 6}, {171, 7}, {400, 20}, {1028, 66}, {700, 40}}) {
        const ReferenceTransferState ref = reference_transfer_state(m.model, st, m.prices, cell, k);
        EXPECT_TRUE(same_state(options[0][std::size_t(cell) * CAP + k], ref.options)) << cell << " " << k;
        EXPECT_EQ(std::memcmp(&transfers[0][transfer_index(0, cell, k)], &ref.transfers, sizeof(TransferOptions)), 0)
            << cell << " " << k;
    }

    for (int cell = 0; cell < SOLVER_CELLS; ++cell)
        for (int k = 0; k < CAP; ++k) {
            const StateOptions& o = options[0][std::size_t(cell) * CAP + k];
            const TransferOptions& given = transfers[0][transfer_index(0, cell, k)];
            for (int slot = 0; slot < OPTION_SLOTS; ++slot)
                for (int s = 0; s < SHOCK; ++s) {
                    const int next = o.next_capital[slot][s], transfer = given.transfer[slot][s];
                    // With negative own capital the business slots hold index 0 for both choices
                    // rather than NO_CHOICE; at k = 5, capital -10000, the worker slot alone goes
                    // on to the checks below.
                    if (slot != FIRST_SLOT && k < ZERO_CAPITAL_INDEX) {
                        ASSERT_EQ(next, 0);
                        ASSERT_EQ(transfer, 0);
                    } else {
                        ASSERT_EQ(next == NO_CHOICE, transfer == NO_CHOICE) << next << " " << transfer;
                        // Index 6 is zero capital, so neither the parent's savings nor the
                        // transfer is a debt.
                        ASSERT_TRUE(next == NO_CHOICE || next >= 6) << next;
                        ASSERT_TRUE(transfer == NO_CHOICE || transfer >= 6) << transfer;
                    }
                }
        }
}
