// The child's value in the parent's age-50 problem: the altruism weight OMEGA times the child's
// schooling value at its own capital (the transfer) and its family capital (the
// parent's capital), in expectation over the child's three abilities (the
// parent-to-child tables) and its two school taste shocks.
#pragma once

#include <vector>

#include "model/model.h"
#include "model/storage.h"
#include "solver/payoffs.h"

// Index of cv[parent ability cell][family][own]: for one family capital the
// values over the child's own capital (the transfer) are contiguous.
inline std::size_t child_value_index(int parent_ability, int family, int own) {
    return (static_cast<std::size_t>(parent_ability) * CAP + family) * CAP + own;
}

// A transfer is a grid amount from 0 (index 6) to 600000: a parent cannot give
// a debt, so the child's own capital in cv starts there.
constexpr int FIRST_TRANSFER = ZERO_CAPITAL_INDEX;

// cv of every parent ability cell, transfer (own) and family capital; the entries
// of own capital below FIRST_TRANSFER are never read and stay 0. Each value is the sum over
// (sC, sE, cEM, cUB, cIB), cIB innermost, of
// (((((V*omega)*pC)*pE)*tEM)*tUB)*tIB, accumulated from 0 in that order.
// With largest_cash (largest_parent_cash, solver/transfer_reach.h), a group of
// values that no parent's search can reach, one transfer and a lane group of
// family capitals, is not computed and holds -infinity, which a joint search
// prepares as never winning; the others are the sums above.
std::vector<double> child_values(const Model& model, const ModelStorage& storage, int iter,
                                 const std::vector<double>* largest_cash = nullptr);
// The same values formed 4 or 8 family capitals at a time (8 needs AVX-512, and
// runs 4 where the CPU lacks it): child_values takes 8; the same bits either way.
std::vector<double> child_values_in_lanes(const Model& model, const ModelStorage& storage, int iter, int lanes,
                                          const std::vector<double>* largest_cash = nullptr);
