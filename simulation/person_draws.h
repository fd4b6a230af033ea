// A person's normal draws on a caller-owned seed, each mapped to the nearest
// point of its seven-point grid. Both generations draw their period shocks
// and school tastes through these, in the same order.
#pragma once

#include "model/model.h"
#include "simulation/grid_index.h"
#include "model/person_record.h"

// One draw r8_normal(0, sd, seed) as an index into grid (spacing step).
int draw_grid_index(float sd, const double grid[GRID_POINTS], double step, int& seed);

// NON_INCORP and INCORP productivity, then NON_INCORP and INCORP taste of period t.
void draw_business_shocks(PersonRecord& person, int t, const Model& model, int& seed);
// The wage shock of working period t, then the four business shocks.
void draw_working_shocks(PersonRecord& person, int t, const Model& model, int& seed);
// The COLLEGE taste, then the ELITE taste.
void draw_school_tastes(PersonRecord& person, const Model& model, int& seed);

// A child's continuous abilities: theta*(parent's draw) + a normal innovation, EM, UB, IB in that order.
struct InheritedAbilities {
    double em, ub, ib;
};
InheritedAbilities inherit_abilities(const Model& model, const PersonRecord& parent, int& seed);
