// One simulated person's draws and life history. Periods t = 0..16; the
// printed age of period t is 5*t + 20.
#pragma once

#include <vector>

#include "model/constants.h"

struct PersonRecord {
    double abi_em_draw, abi_ub_draw, abi_ib_draw; // continuous ability draws
    int abi_em_idx, abi_ub_idx, abi_ib_idx;       // nearest ability grid points
    int fam_cap_idx;                              // family wealth on the capital grid
    int consump_c_idx, consump_e_idx;             // COLLEGE and ELITE taste shocks
    int edu;
    int cap_idx[AGE + 1]; // capital index at the start of period t; cap_idx[t+1] is the choice of t
    int career[AGE];      // -1 for the school period and a retirement period not alive
    double income[AGE];
    int bus_type[AGE];    // business state handed to period t + 1
    int w_shock_idx[AGE], n_shock_idx[AGE], i_shock_idx[AGE];
    int consump_n_idx[AGE], consump_i_idx[AGE];
    int survival_draw[AGE];
};

// One generation (num_id people, the parameter simulation.population), value-initialised: every field starts at zero.
using Population = std::vector<PersonRecord>;
inline Population make_population(int people) { return Population(people, PersonRecord{}); }
