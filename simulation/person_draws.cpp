#include "simulation/person_draws.h"

#include "model/constants.h"
#include "norm_gen/seeded_generators.h"
#include "simulation/grid_index.h"

int draw_grid_index(float sd, const double grid[GRID_POINTS], double step, int& seed) {
    const double draw = r8_normal(0.0, static_cast<double>(sd), seed);
    return nearest_grid_index(draw, grid[0], step);
}

void draw_business_shocks(PersonRecord& person, int t, const ShockProcesses& sp, int& seed) {
    person.n_shock_idx[t] = draw_grid_index(N_STD, sp.n_shock_grid, sp.n_shock_step, seed);
    person.i_shock_idx[t] = draw_grid_index(I_STD, sp.i_shock_grid, sp.i_shock_step, seed);
    // The two business taste shocks.
    person.consump_n_idx[t] = draw_grid_index(CONSUMP_N_STD, sp.consump_n_grid, sp.consump_n_step, seed);
    person.consump_i_idx[t] = draw_grid_index(CONSUMP_I_STD, sp.consump_i_grid, sp.consump_i_step, seed);
}

void draw_working_shocks(PersonRecord& person, int t, const ShockProcesses& sp, int& seed) {
    person.w_shock_idx[t] = draw_grid_index(W_STD, sp.w_shock_grid, sp.w_shock_step, seed);
    draw_business_shocks(person, t, sp, seed);
}

void draw_school_tastes(PersonRecord& person, const ShockProcesses& sp, int& seed) {
    person.consump_c_idx = draw_grid_index(CONSUMP_C_STD, sp.consump_c_grid, sp.consump_c_step, seed);
    person.consump_e_idx = draw_grid_index(CONSUMP_E_STD, sp.consump_e_grid, sp.consump_e_step, seed);
}

InheritedAbilities inherit_abilities(const PersonRecord& parent, int& seed) {
    InheritedAbilities child;
    child.em = static_cast<double>(THETA_EM) * parent.abi_em_draw + r8_normal(0.0, static_cast<double>(ABI_EM_STD), seed);
    child.ub = static_cast<double>(THETA_UB) * parent.abi_ub_draw + r8_normal(0.0, static_cast<double>(ABI_UB_STD), seed);
    child.ib = static_cast<double>(THETA_IB) * parent.abi_ib_draw + r8_normal(0.0, static_cast<double>(ABI_IB_STD), seed);
    return child;
}
