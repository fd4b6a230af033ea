// The households' problem solved one state at a time, straight from the
// period formulas and the literal searches, with no work shared between
// states: the reference every fast stage kernel must reproduce bit for bit.
// The next period is read through the solution views, as a taste-shock-indexed
// array would be read.
#pragma once

#include "model/model.h"
#include "model/storage.h"
#include "solver/parental_transfer.h"
#include "solver/solver_inputs.h"

// Options of retirement state (period, cell, k), from the stored period + 1.
StateOptions reference_retirement_options(const Model& model, const ModelStorage& st, const Prices& prices,
                                          int period, int cell, int k);
// Options of working-age state (age, cell, k), from the stored period age + 1 (or 9).
StateOptions reference_working_options(const Model& model, const ModelStorage& st, const Prices& prices,
                                       int age, int cell, int k);

struct ReferenceSchooling {
    double no_college;
    SchoolOptions schools;
};
// Schooling state (ability cell, m, n), from the stored periods 0 and 1.
ReferenceSchooling reference_schooling(const Model& model, const ModelStorage& st, double interest_rate,
                                       double subsidy, int ability, int m, int n);

// The child value of one parent ability cell at (m, n), term by term in the stated order.
double child_value_reference(const Model& model, const ModelStorage& st, int parent_ability_cell, int m, int n);

struct ReferenceTransferState {
    StateOptions options;
    TransferOptions transfers;
};
// Age-50 state (cell, k) with the transfer choice: child values summed term by
// term, the stored period 7 as continuation.
ReferenceTransferState reference_transfer_state(const Model& model, const ModelStorage& st,
                                                const Prices& prices, int cell, int k);

// Bit-for-bit equality of stored records, NaN payloads and signed zeros included.
bool same_state(const StateOptions& a, const StateOptions& b);
bool same_state(const SchoolOptions& a, const SchoolOptions& b);
bool same_bits(double a, double b);
