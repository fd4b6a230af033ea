// One simulated person's draws and life history. Periods t = 0..16; the
// printed age of period t is 5*t + 20.
#pragma once

#include <new>
#include <utility>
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

// Thrown when memory for the people of a run runs out: their records, their draws,
// their contributions to the aggregates or the moments' samples.
struct PopulationDoesNotFit {
    int people;
};
// work(), with a failed allocation thrown as PopulationDoesNotFit.
template <typename Work>
decltype(auto) allocating_people(int people, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc&) {
        throw PopulationDoesNotFit{people};
    }
}
