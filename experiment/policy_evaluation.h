// A person's lifetime value taken apart under fixed policies: a policy-evaluation
// pass over the stored solution follows, at every state, the choices the solver
// stored (career by the taste shocks' decision, next capital by income shock,
// school) and sums, backward from the last period, what the value is made of:
//
//   U  discounted utility: the expected sum of beta-weights times u(c) over the
//      periods that have a consumption (survival enters through the weights)
//   D  discounted survival: the expected sum of the same weights
//   T  the taste shocks of the options chosen, weighted alike
//   C  the values that are no utility: INFEASIBLE_VALUE where nothing was affordable
//      or a school does not admit, NO_BUSINESS_VALUE of a business at negative capital
//
// so that the schooling value is U + T + C (to rounding) and, with every consumption
// scaled by s, s^(1 - sigma)*U + u(s)*D + T + C (log: U + log(s)*D + T + C).
#pragma once

#include <array>
#include <vector>

#include "model/model.h"
#include "model/person_record.h"
#include "model/prices.h"
#include "model/storage.h"

struct ValueParts {
    double utility = 0.0;   // U
    double periods = 0.0;   // D
    double taste = 0.0;     // T
    double constant = 0.0;  // C
};

// Where a person starts life: the schooling decision's state.
struct InitialState {
    int ability_cell; // ability_cell(em, ub, ib)
    int own, family;  // capital indices
    int cc, ce;       // the school taste shocks' indices
};
InitialState initial_state_of(const PersonRecord& person);

// The parts of the schooling value at each state of people, under the policies in
// storage (solved at prices with subsidy). consumption_scale: the s of u(s*c) in the
// utility summed into U (1, the parts above; another s gives the value of the held
// allocations at that scale directly, U + T + C then being it).
std::vector<ValueParts> evaluate_policies(const Model& model, const ModelStorage& storage, const Prices& prices,
                                          double subsidy, const std::vector<InitialState>& people,
                                          double consumption_scale = 1.0);
// The same for several lists of people in one pass (the two generations).
std::vector<std::vector<ValueParts>> evaluate_policies(const Model& model, const ModelStorage& storage,
                                                       const Prices& prices, double subsidy,
                                                       const std::vector<const std::vector<InitialState>*>& lists,
                                                       double consumption_scale = 1.0);
template <std::size_t N>
std::array<std::vector<ValueParts>, N> evaluate_policies(const Model& model, const ModelStorage& storage,
                                                         const Prices& prices, double subsidy,
                                                         const std::array<std::vector<InitialState>, N>& people) {
    std::vector<const std::vector<InitialState>*> lists;
    for (const std::vector<InitialState>& list : people) lists.push_back(&list);
    std::vector<std::vector<ValueParts>> parts = evaluate_policies(model, storage, prices, subsidy, lists);
    std::array<std::vector<ValueParts>, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = std::move(parts[i]);
    return out;
}
