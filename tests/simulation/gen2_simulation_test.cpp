#include "simulation/gen2_simulation.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "norm_gen/seeded_generators.h"
#include "simulation/grid_index.h"
#include "simulation/population_draws.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"

#include "tests/support/default_model.h"

namespace {

// A parent at period 6 with distinct shock indices, so the transfer entry read shows
// which shock was used.
PersonRecord parent_at_vivos(int edu, int em, int k, int x) {
    PersonRecord p{};
    p.edu = edu;
    p.abi_em_idx = em;
    p.abi_ub_idx = 2;
    p.abi_ib_idx = 5;
    p.bus_type[VIVOS_AGE - 1] = x;
    p.cap_idx[VIVOS_AGE] = k;
    p.consump_n_idx[VIVOS_AGE] = 3;
    p.consump_i_idx[VIVOS_AGE] = 1;
    p.w_shock_idx[VIVOS_AGE] = 1;
    p.n_shock_idx[VIVOS_AGE] = 2;
    p.i_shock_idx[VIVOS_AGE] = 4;
    p.career[VIVOS_AGE] = 7; // the simulated career, to be replaced
    p.income[VIVOS_AGE] = 555.0;
    return p;
}

TEST(ApplyTransfers, ReadsTheTransferWithTheShockOfTheReReadCareer) {
    const Model& model = default_model();
    Population parents = {parent_at_vivos(NO_COLLEGE, 1, 10, 0), parent_at_vivos(COLLEGE, 4, 20, 1),
                          parent_at_vivos(ELITE, 6, 3, 0), parent_at_vivos(COLLEGE, 0, 30, 0),
                          parent_at_vivos(NO_COLLEGE, 3, 15, 1)};
    // The last parent continues an incorporated business: its option slot (continued) is not its career code.
    const int careers[] = {WORKER, NON_INCORP, INCORP, WORKER, INCORP};

    ModelStorage storage;
    storage.working.resize(WORKING_STATES);
    std::vector<TransferOptions> transfer_work(TRANSFER_STATES);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const PersonRecord& p = parents[i];
        const int cell = solver_cell(p.edu, p.abi_em_idx, p.abi_ub_idx, p.abi_ib_idx);
        const int x = p.bus_type[VIVOS_AGE - 1], k = p.cap_idx[VIVOS_AGE];
        // The re-solved period 6 makes the planted career the best option.
        const int slot = careers[i] == WORKER ? FIRST_SLOT : careers[i] == NON_INCORP ? NON_INCORP_SLOT
                                                                                       : incorp_slot_of_flag(x);
        StateOptions& state = storage.working[working_index(0, VIVOS_AGE, cell, k)];
        for (int o = 0; o < OPTION_SLOTS; ++o) state.value[o] = o == slot ? 1.0 : -1.0;
        for (int o = 0; o < OPTION_SLOTS; ++o)
            for (int s = 0; s < SHOCK; ++s)
                transfer_work[transfer_index(0, cell, k)].transfer[o][s] =
                    static_cast<CapitalIndex>(o == slot ? 10 * (i + 1) + s : 1);
    }
    // The fourth parent (a worker with wage shock 1) can afford no transfer.
    transfer_work[transfer_index(0, solver_cell(COLLEGE, 0, 2, 5), 30)].transfer[FIRST_SLOT][1] = NO_CHOICE;

    std::vector<int> transfer_idx;
    EXPECT_EQ(apply_transfers(storage, model, transfer_work, parents, transfer_idx), 1);
    ASSERT_EQ(transfer_idx.size(), 5u);
    EXPECT_EQ(transfer_idx[0], 10 + 1); // worker: wage shock 1
    EXPECT_EQ(transfer_idx[1], 20 + 2); // NON_INCORP: productivity shock 2
    EXPECT_EQ(transfer_idx[2], 30 + 4); // INCORP: productivity shock 4
    EXPECT_EQ(transfer_idx[3], 0);      // NO_CHOICE: lowest capital index
    EXPECT_EQ(transfer_idx[4], 50 + 4); // INCORP continued: read at its own slot, productivity shock 4
    for (std::size_t i = 0; i < parents.size(); ++i) {
        EXPECT_EQ(parents[i].career[VIVOS_AGE], careers[i]);
        EXPECT_EQ(parents[i].income[VIVOS_AGE], 555.0) << "the simulated income stays";
    }
}

// Three children under policies where not studying and working are best and
// every next capital is index 0: everyone stays NO_COLLEGE, works every
// period and carries capital index 0.
TEST(SimulateGen2, ChildrenInheritDrawAndWork) {
    const Model& model = default_model();
    const ShockProcesses& sp = model.sp;
    Population parents(3, PersonRecord{});
    parents[1].abi_em_draw = 0.5;
    parents[2].abi_ub_draw = -0.7;
    for (int i = 0; i < 3; ++i) parents[i].cap_idx[VIVOS_AGE] = 20 + i;
    const std::vector<int> transfer_idx = {6, 0, 9};

    ModelStorage storage;
    shape_working_age_arrays(storage);
    shape_schooling_arrays(storage);
    for (StateOptions& state : storage.working) state.value[FIRST_SLOT] = 1.0;
    std::fill(storage.no_college_value.begin(), storage.no_college_value.end(), 1.0);

    const double wage = 21000.0, rate = 0.217;
    Population children;
    EXPECT_EQ(simulate_gen2(model, storage, {wage, rate, 0.0}, parents, transfer_idx, children), 0);
    ASSERT_EQ(children.size(), 3u);

    // Replay the children's seed: 3 inheritance draws each, then 47 shocks each.
    int seed = 2;
    const double ability_step = 0.23333333432674408;
    for (int i = 0; i < 3; ++i) {
        const double em = static_cast<double>(0.6f) * parents[i].abi_em_draw + r8_normal(0.0, static_cast<double>(0.35f), seed);
        const double ub = static_cast<double>(0.1f) * parents[i].abi_ub_draw + r8_normal(0.0, static_cast<double>(0.35f), seed);
        const double ib = static_cast<double>(0.4f) * parents[i].abi_ib_draw + r8_normal(0.0, static_cast<double>(0.35f), seed);
        EXPECT_EQ(children[i].abi_em_idx, nearest_grid_index(em, sp.abi_em_grid[0], ability_step));
        EXPECT_EQ(children[i].abi_ub_idx, nearest_grid_index(ub, sp.abi_ub_grid[0], ability_step));
        EXPECT_EQ(children[i].abi_ib_idx, nearest_grid_index(ib, sp.abi_ib_grid[0], ability_step));
        EXPECT_EQ(children[i].cap_idx[0], transfer_idx[i]);
        EXPECT_EQ(children[i].fam_cap_idx, 20 + i);
    }
    EXPECT_EQ(children[0].abi_em_idx, 2); // -0.1351 on the grid
    EXPECT_EQ(children[0].abi_ub_idx, 6); // 1.6409, clamped
    EXPECT_EQ(children[0].abi_ib_idx, 5); // 0.3519
    for (const PersonRecord& child : children) {
        for (int t = 0; t < RETIRE_AGE; ++t) {
            EXPECT_EQ(child.w_shock_idx[t], nearest_grid_index(r8_normal(0.0, 0.75, seed), sp.w_shock_grid[0], 0.5));
            for (int skipped = 0; skipped < 4; ++skipped) r8_normal(0.0, 1.0, seed);
        }
        r8_normal(0.0, 1.0, seed);
        EXPECT_EQ(child.consump_e_idx,
                  nearest_grid_index(r8_normal(0.0, static_cast<double>(0.1f), seed), sp.consump_e_grid[0], 0.06666667014360428));
    }

    for (const PersonRecord& child : children) {
        EXPECT_EQ(child.edu, NO_COLLEGE);
        for (int t = 0; t < RETIRE_AGE; ++t) {
            EXPECT_EQ(child.career[t], WORKER);
            EXPECT_EQ(child.bus_type[t], 0);
            EXPECT_EQ(child.cap_idx[t + 1], 0);
            EXPECT_EQ(child.income[t], worker_earnings(model, sp.abi_em_grid[child.abi_em_idx], NO_COLLEGE, t,
                                                       sp.w_shock_grid[child.w_shock_idx[t]], wage));
        }
    }

    // With no affordable next capital anywhere every child-period falls back.
    for (StateOptions& state : storage.working)
        for (int s = 0; s < SHOCK; ++s) state.next_capital[FIRST_SLOT][s] = NO_CHOICE;
    EXPECT_EQ(simulate_gen2(model, storage, {wage, rate, 0.0}, parents, transfer_idx, children), 3 * RETIRE_AGE);
    for (const PersonRecord& child : children)
        for (int t = 1; t <= RETIRE_AGE; ++t) EXPECT_EQ(child.cap_idx[t], 0);
}

} // namespace
