// The equilibrium loop of a run: each iteration solves the households' problem
// at the prices in force, simulates the first generation and updates the
// prices from its aggregates, until the update settles or the loop must stop.
#pragma once

#include "model/run/run_record.h"
#include "model/run/run_sequence.h"

// Appends every iteration to summary.path as it ends and hands it to the
// observer; sets how the loop ended, the last prices in force and the last update.
void solve_equilibrium(const RunInputs& in, RunState& state, RunSummary& summary);

// One solve pass of the households' problem at prices: retirement periods 16 down
// to 9, working periods 8 down to 0, then schooling, with its progress lines; the
// loop's iterations make theirs with it, and so may a program that solves the
// households alone.
void solve_pass(const RunInputs& in, ModelStorage& storage, const Prices& prices, int iter);
