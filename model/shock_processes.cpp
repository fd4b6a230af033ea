/*
 * Turns the standard deviations, ranges and persistences in the parameters into seven-point grids,
 * the probability of each point and the parent-to-child tables. build_shock_processes drives the
 * rest and lays out the grids first, because probabilities and tables are taken over cells cut at
 * the midpoints of those grids. Both share one routine and differ only in where the normal is
 * centred. No state outlives a call.
 */
#include "model/shock_processes.h"

#include "norm_gen/normal_functions.h"

// With sd 0.5 and range 3 the half width is 1.5 and the points run from -1.5 to 1.5; i = 3 gives 3
// * 3 / 6 - 1.5 = 0, the mean.
void build_grid(float sd, float range, double grid[GRID_POINTS]) {
    const float half_width = range * sd;
    const float full_width = (range * sd) * 2.0f;
    for (int i = 0; i < GRID_POINTS; ++i) {
        const float point = (full_width * static_cast<float>(i)) / static_cast<float>(GRID_POINTS - 1) - half_width;
        grid[i] = point;
    }
}

// With range 3 and sd 0.5 this is 3 / 6 = 0.5, the distance between neighbouring points of that
// grid.
double grid_step(float range, float sd) {
    return static_cast<double>(((2.0f * range) * sd) / static_cast<float>(GRID_POINTS - 1));
}

// Seven points have six midpoints; the two end cells have no outer boundary and run to infinity.
static void cell_boundaries(const double grid[GRID_POINTS], double bounds[GRID_POINTS - 1]) {
    for (int i = 0; i < GRID_POINTS - 1; ++i) bounds[i] = (grid[i] + grid[i + 1]) / 2.0;
}

// Cell probabilities of a normal(0, s) variable shifted down by centre.
static void cell_distribution(const double bounds[GRID_POINTS - 1], double centre, double s,
                              double prob[GRID_POINTS]) {
    // The first cell takes the whole lower tail and the last the whole upper one, so the seven
    // terms telescope and sum to 1 up to rounding. s must be positive, since norm_cdf divides by
    // it.
    prob[0] = norm_cdf(bounds[0] - centre, 0.0, s);
    for (int i = 1; i < GRID_POINTS - 1; ++i)
        prob[i] = norm_cdf(bounds[i] - centre, 0.0, s) - norm_cdf(bounds[i - 1] - centre, 0.0, s);
    prob[GRID_POINTS - 1] = 1.0 - norm_cdf(bounds[GRID_POINTS - 2] - centre, 0.0, s);
}

void build_cell_probabilities(const double grid[GRID_POINTS], float sd, double prob[GRID_POINTS]) {
    double bounds[GRID_POINTS - 1];
    cell_boundaries(grid, bounds);
    // With centre 0 the subtraction m - 0.0 is exact, so this is norm_cdf(m, 0, s).
    cell_distribution(bounds, 0.0, sd, prob);
}

void build_transition_table(const double grid[GRID_POINTS], float theta, float sd,
                            double table[GRID_POINTS][GRID_POINTS]) {
    double bounds[GRID_POINTS - 1];
    cell_boundaries(grid, bounds);
    const double persistence = theta;
    // Row j belongs to the parent's point. With points 0.5 apart up to 1.5, sd 0.5 and theta 0.4,
    // the parent at 1.5 centres the row on 0.6, so the likeliest child cell is 0.25 to 0.75,
    // around 0.5.
    for (int j = 0; j < GRID_POINTS; ++j) cell_distribution(bounds, persistence * grid[j], sd, table[j]);
}

ShockProcesses build_shock_processes(const Parameters& parameters) {
    const Abilities& ab = parameters.abilities;
    const Preferences& pr = parameters.preferences;
    const Business& bu = parameters.business;
    const float w_sd = parameters.earnings.wage_shock_sd;
    const float ability_range = ab.grid_range, shock_range = parameters.earnings.shock_grid_range;
    ShockProcesses sp{};
    build_grid(ab.sd_employee, ability_range, sp.abi_em_grid);
    build_grid(ab.sd_non_incorp, ability_range, sp.abi_ub_grid);
    build_grid(ab.sd_incorp, ability_range, sp.abi_ib_grid);
    build_grid(w_sd, shock_range, sp.w_shock_grid);
    build_grid(bu.shock_sd_non_incorp, shock_range, sp.n_shock_grid);
    build_grid(bu.shock_sd_incorp, shock_range, sp.i_shock_grid);
    // The taste shocks, added to the value of NON_INCORP, INCORP, COLLEGE and ELITE.
    build_grid(pr.taste_sd_non_incorp, shock_range, sp.consump_n_grid);
    build_grid(pr.taste_sd_incorp, shock_range, sp.consump_i_grid);
    build_grid(pr.taste_sd_college, shock_range, sp.consump_c_grid);
    build_grid(pr.taste_sd_elite, shock_range, sp.consump_e_grid);

    // Each call repeats the sd its grid was built with; another one would give probabilities that
    // do not belong to the points.
    build_cell_probabilities(sp.w_shock_grid, w_sd, sp.w_shock_prob);
    build_cell_probabilities(sp.n_shock_grid, bu.shock_sd_non_incorp, sp.n_shock_prob);
    build_cell_probabilities(sp.i_shock_grid, bu.shock_sd_incorp, sp.i_shock_prob);
    build_cell_probabilities(sp.consump_n_grid, pr.taste_sd_non_incorp, sp.consump_n_prob);
    build_cell_probabilities(sp.consump_i_grid, pr.taste_sd_incorp, sp.consump_i_prob);
    build_cell_probabilities(sp.consump_c_grid, pr.taste_sd_college, sp.consump_c_prob);
    build_cell_probabilities(sp.consump_e_grid, pr.taste_sd_elite, sp.consump_e_prob);

    build_transition_table(sp.abi_em_grid, ab.persistence_employee, ab.sd_employee, sp.abi_em_trans);
    build_transition_table(sp.abi_ub_grid, ab.persistence_non_incorp, ab.sd_non_incorp, sp.abi_ub_trans);
    build_transition_table(sp.abi_ib_grid, ab.persistence_incorp, ab.sd_incorp, sp.abi_ib_trans);

    // Range and sd must match the build_grid call of the same grid, or the step is no longer the
    // distance between its points.
    sp.abi_em_step = grid_step(ability_range, ab.sd_employee);
    sp.abi_ub_step = grid_step(ability_range, ab.sd_non_incorp);
    sp.abi_ib_step = grid_step(ability_range, ab.sd_incorp);
    sp.w_shock_step = grid_step(shock_range, w_sd);
    sp.n_shock_step = grid_step(shock_range, bu.shock_sd_non_incorp);
    sp.i_shock_step = grid_step(shock_range, bu.shock_sd_incorp);
    sp.consump_n_step = grid_step(shock_range, pr.taste_sd_non_incorp);
    sp.consump_i_step = grid_step(shock_range, pr.taste_sd_incorp);
    sp.consump_c_step = grid_step(shock_range, pr.taste_sd_college);
    sp.consump_e_step = grid_step(shock_range, pr.taste_sd_elite);
    return sp;
}
