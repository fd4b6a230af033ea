// How far the transfers of the age-50 problem reach: a joint search with cash
// q reads the child value of a transfer t only where q >= t (the transfer is
// given out of what is left after saving k' >= 0), so a transfer above every
// cash of a parent ability cell's searches at family capital k is never read
// by them; child_values leaves the values no parent can reach uncomputed
// [exact:unreached-child-values].
#pragma once

#include <vector>

#include "model/model.h"
#include "solver/solver_inputs.h"

// largest[ability * CAP + k]: the largest cash on hand of the period's searches
// of parents of that ability cell at own capital k, over their educations,
// options and income shocks (-infinity where none is a number; NaN never counts).
std::vector<double> largest_parent_cash(const Model& model, const Prices& prices, int period);

// Whether some parent can reach transfer amount t at family capital k.
inline bool transfer_reached(double largest_cash, double transfer) { return largest_cash >= transfer; }
