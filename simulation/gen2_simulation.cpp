#include "simulation/gen2_simulation.h"

#include "simulation/person_draws.h"
#include "simulation/person_period_step.h"
#include "simulation/grid_index.h"
#include "solver/payoffs.h"

long apply_transfers(const ModelStorage& storage, const Model& m,
                     const std::vector<TransferOptions>& transfer_work, Population& gen1, std::vector<int>& transfer_idx) {
    const int t = VIVOS_AGE; // the transfer period, age 50
    long fallbacks = 0;
    transfer_idx.assign(gen1.size(), 0);
    for (std::size_t i = 0; i < gen1.size(); ++i) {
        PersonRecord& parent = gen1[i];
        const int x = parent.bus_type[t - 1];
        // Period 6 was re-solved with the transfer choice: the career read here can
        // differ from the simulated one; income and capital of the period stay as simulated.
        const StateChoice choice = working_choice_of(storage, m, parent, t, x);
        parent.career[t] = choice.career;
        // The transfer table is indexed by the shock of the career just read, not of the simulated
        // one. A parent now read as NON_INCORP uses n_shock_idx even if the simulation had it as a
        // worker.
        const int s = choice.career == WORKER       ? parent.w_shock_idx[t]
                      : choice.career == NON_INCORP ? parent.n_shock_idx[t]
                                                    : parent.i_shock_idx[t];
        const int cell = solver_cell(parent.edu, parent.abi_em_idx, parent.abi_ub_idx, parent.abi_ib_idx);
        const int transfer = transfer_work[transfer_index(0, cell, parent.cap_idx[t])].transfer[choice.slot][s];
        // Counted before the replacement, because afterwards a missing choice looks the same as a
        // chosen index 0.
        fallbacks += transfer == NO_CHOICE ? 1 : 0;
        transfer_idx[i] = usable_capital_index(transfer);
    }
    return fallbacks;
}

long simulate_gen2(const Model& m, const ModelStorage& storage, const Prices& prices,
                   const Population& gen1, const std::vector<int>& transfer_idx, Population& gen2) {
    int gen2_norm_seed = m.gen2_normal_seed;
    const std::size_t children = gen1.size();
    gen2.assign(children, PersonRecord{});

    for (std::size_t i = 0; i < children; ++i) {
        PersonRecord& child = gen2[i];
        const InheritedAbilities ability = inherit_abilities(m, gen1[i], gen2_norm_seed);
        // Kept for the panel of the people and the experiment's groups; no stage reads a child's continuous abilities.
        child.abi_em_draw = ability.em;
        child.abi_ub_draw = ability.ub;
        child.abi_ib_draw = ability.ib;
        child.abi_em_idx = nearest_grid_index(ability.em, m.sp.abi_em_grid[0], m.sp.abi_em_step);
        child.abi_ub_idx = nearest_grid_index(ability.ub, m.sp.abi_ub_grid[0], m.sp.abi_ub_step);
        child.abi_ib_idx = nearest_grid_index(ability.ib, m.sp.abi_ib_grid[0], m.sp.abi_ib_step);
        child.cap_idx[0] = transfer_idx[i];
        child.fam_cap_idx = gen1[i].cap_idx[VIVOS_AGE]; // the parent's capital in the transfer period
    }

    for (PersonRecord& child : gen2) {
        for (int t = 0; t < RETIRE_AGE; ++t) draw_working_shocks(child, t, m, gen2_norm_seed);
        draw_school_tastes(child, m, gen2_norm_seed);
    }

    // A child's life depends only on its own draws: the children live in
    // parallel, in chunks, after the draws, which follow one seed in order.
    // Children stop after period 8: their bus_type[8] keeps the working-age encoding.
    const long people = static_cast<long>(children);
    long fallbacks = 0;
#pragma omp parallel for schedule(dynamic, 32) reduction(+ : fallbacks)
    for (long i = 0; i < people; ++i) {
        PersonRecord& child = gen2[i];
        fallbacks += live_first_period(child, storage, m, prices.wage, prices.interest_rate).no_choice ? 1 : 0;
        for (int t = 1; t < RETIRE_AGE; ++t)
            fallbacks += live_working_period(child, t, storage, m, prices.wage, prices.interest_rate, false).no_choice ? 1 : 0;
    }
    return fallbacks;
}
