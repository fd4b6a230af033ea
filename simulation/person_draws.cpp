/*
 * Turns a caller's seed into grid indices for shocks and tastes, and into continuous abilities for
 * a child. Each function passes the seed on by reference and r8_normal advances it, so the order
 * of the statements is part of the result: swapping two draws, or adding one, changes the numbers
 * that follow. For shocks and tastes only the grid index is stored, and the drawn value itself is
 * dropped.
 */
#include "simulation/person_draws.h"

#include "model/constants.h"
#include "norm_gen/seeded_generators.h"
#include "simulation/grid_index.h"

int draw_grid_index(float sd, const double grid[GRID_POINTS], double step, int& seed) {
    const double draw = r8_normal(0.0, static_cast<double>(sd), seed);
    // On a grid starting at -3 with step 1, a draw of 0.6 lies 3.6 steps up and becomes index 4,
    // while a draw of 5 would be index 8 and is clamped to 6.
    return nearest_grid_index(draw, grid[0], step);
}

void draw_business_shocks(PersonRecord& person, int t, const Model& m, int& seed) {
    const ShockProcesses& sp = m.sp;
    const Business& b = m.parameters.business;
    const Preferences& taste = m.parameters.preferences;
    person.n_shock_idx[t] = draw_grid_index(b.shock_sd_non_incorp, sp.n_shock_grid, sp.n_shock_step, seed);
    person.i_shock_idx[t] = draw_grid_index(b.shock_sd_incorp, sp.i_shock_grid, sp.i_shock_step, seed);
    // The two business taste shocks.
    person.consump_n_idx[t] = draw_grid_index(taste.taste_sd_non_incorp, sp.consump_n_grid, sp.consump_n_step, seed);
    person.consump_i_idx[t] = draw_grid_index(taste.taste_sd_incorp, sp.consump_i_grid, sp.consump_i_step, seed);
}

// Uses five draws per call and fills slot t of five index arrays.
void draw_working_shocks(PersonRecord& person, int t, const Model& m, int& seed) {
    const ShockProcesses& sp = m.sp;
    person.w_shock_idx[t] = draw_grid_index(m.parameters.earnings.wage_shock_sd, sp.w_shock_grid, sp.w_shock_step, seed);
    draw_business_shocks(person, t, m, seed);
}

// These tastes have no period index: a person has one pair for life.
void draw_school_tastes(PersonRecord& person, const Model& m, int& seed) {
    const ShockProcesses& sp = m.sp;
    const Preferences& taste = m.parameters.preferences;
    person.consump_c_idx = draw_grid_index(taste.taste_sd_college, sp.consump_c_grid, sp.consump_c_step, seed);
    person.consump_e_idx = draw_grid_index(taste.taste_sd_elite, sp.consump_e_grid, sp.consump_e_step, seed);
}

InheritedAbilities inherit_abilities(const Model& m, const PersonRecord& parent, int& seed) {
    const Abilities& a = m.parameters.abilities;
    InheritedAbilities child;
    // Builds on the parent's continuous draw and not its grid index, so grid rounding is not
    // passed on. With a persistence of 0.5 and a parent's draw of 2.0, the child's ability is
    // centred on 1.0. Separate statements fix the order in which the three innovations use the
    // seed.
    child.em = static_cast<double>(a.persistence_employee) * parent.abi_em_draw +
               r8_normal(0.0, static_cast<double>(a.sd_employee), seed);
    child.ub = static_cast<double>(a.persistence_non_incorp) * parent.abi_ub_draw +
               r8_normal(0.0, static_cast<double>(a.sd_non_incorp), seed);
    child.ib = static_cast<double>(a.persistence_incorp) * parent.abi_ib_draw +
               r8_normal(0.0, static_cast<double>(a.sd_incorp), seed);
    return child;
}
