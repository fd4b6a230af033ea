// The seven-point grids with their spacing, shock probabilities and
// parent-to-child ability tables: built once per run from the parameters,
// read-only afterwards.
#pragma once

#include "model/parameters.h"
#include "model/shape.h"

struct ShockProcesses {
    double abi_em_grid[GRID_POINTS], abi_ub_grid[GRID_POINTS], abi_ib_grid[GRID_POINTS];
    double w_shock_grid[GRID_POINTS], n_shock_grid[GRID_POINTS], i_shock_grid[GRID_POINTS];
    double consump_n_grid[GRID_POINTS], consump_i_grid[GRID_POINTS];
    double consump_c_grid[GRID_POINTS], consump_e_grid[GRID_POINTS];

    double w_shock_prob[GRID_POINTS], n_shock_prob[GRID_POINTS], i_shock_prob[GRID_POINTS];
    double consump_n_prob[GRID_POINTS], consump_i_prob[GRID_POINTS];
    double consump_c_prob[GRID_POINTS], consump_e_prob[GRID_POINTS];

    // [parent grid index][child grid index]
    double abi_em_trans[GRID_POINTS][GRID_POINTS];
    double abi_ub_trans[GRID_POINTS][GRID_POINTS];
    double abi_ib_trans[GRID_POINTS][GRID_POINTS];

    // Spacing of each grid, with which a continuous draw is placed on it (grid_step).
    double abi_em_step, abi_ub_step, abi_ib_step;
    double w_shock_step, n_shock_step, i_shock_step;
    double consump_n_step, consump_i_step, consump_c_step, consump_e_step;
};

// Grid of standard deviation sd spanning +-range*sd; every step in single precision.
void build_grid(float sd, float range, double grid[GRID_POINTS]);
// Its spacing: 2*range*sd/6 in single precision, widened.
double grid_step(float range, float sd);
// Probability of the cell around each grid point for a normal(0, sd) variable.
void build_cell_probabilities(const double grid[GRID_POINTS], float sd, double prob[GRID_POINTS]);
// Cell distribution of theta*(parent point) + e, e normal(0, sd).
void build_transition_table(const double grid[GRID_POINTS], float theta, float sd,
                            double table[GRID_POINTS][GRID_POINTS]);

ShockProcesses build_shock_processes(const Parameters& parameters);
