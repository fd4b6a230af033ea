// The saving searches of the stages: the next capital that maximises the
// utility of what is consumed plus the continuation value, the first
// maximiser winning (solver/search/capital_search.h does the search). A continuation
// vector is prepared once and serves every search of its cell, period and
// career; each option's seven searches of a capital level are seeded by the
// same shock's choice at the capital level below, which changes only how
// much the search screens, never what it finds.
#pragma once

#include "solver/search/capital_search.h"
#include "solver/career_options.h"
#include "solver/decision_expectation.h"
#include "solver/payoffs.h"

// With consumption scaled in the utility (ConsumptionScale, model/crra_utility.h),
// u(s*c) + ev(k') = factor*(u(c) + ev(k')/factor) + shift: the searches maximise
// u(c) + ev/factor, the same kernels on a continuation divided once, and their
// value is scaled back; nothing affordable stays INFEASIBLE_VALUE, a constant.
// The two forms a search's value takes back, chosen once a cell (with_scale_form):
// where the scale is not active (s = 1, the common case) the loops hold no test of it.
struct Unscaled {
    double back(double value, int) const { return value; }
};
struct Scaled {
    double factor, shift; // of the ConsumptionScale
    double back(double value, int choice) const { return choice == NO_CHOICE ? value : value * factor + shift; }
};
inline void divide_by_factor(const ConsumptionScale& scale, double* values, int n) {
    if (!scale.active) return;
    for (int i = 0; i < n; ++i) values[i] = values[i] / scale.factor;
}

// solve(form): the searches of a cell (or a pension group) with the form of the run's scale.
template <typename Solve>
void with_scale_form(const ConsumptionScale& scale, Solve&& solve) {
    if (scale.active) {
        solve(Scaled{scale.factor, scale.shift});
    } else {
        solve(Unscaled{});
    }
}

// Fills the continuation from the next period's values, a taste shock's career
// decision between stored options, discounted by beta, for searches with the
// period utility `utility` of consumption scaled by `scale`.
inline void build_continuation(const DecisionColumns& columns, const ShockProcesses& sp, double beta,
                               const CrraUtility& utility, const ConsumptionScale& scale,
                               PreparedContinuation& out) {
    double ev[CAP];
    decision_expectation(columns, sp.consump_n_grid, sp.consump_i_grid, sp.consump_n_prob, sp.consump_i_prob, beta, ev);
    divide_by_factor(scale, ev, CAP);
    prepare_continuation(ev, utility, out);
}

// The last choice of each income shock of one option, the seed of its next search.
struct ShockHints {
    int next_capital[SHOCK] = {NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE, NO_CHOICE};
};

// Next capital from the amount start (0, or CAP_MIN at school) upwards, for the seven cash amounts of one option.
template <typename ScaleForm>
void search_savings(const double cash[SHOCK], int start, const PreparedContinuation& continuation,
                    const ScaleForm& scale, ShockHints& hints, SavingChoice found[SHOCK]) {
    SearchResult results[SHOCK];
    capital_searches(cash, SHOCK, start, continuation, hints.next_capital, results);
    for (int s = 0; s < SHOCK; ++s) {
        found[s] = {scale.back(results[s].value, results[s].choice), results[s].choice, NO_CHOICE};
        hints.next_capital[s] = results[s].choice;
    }
}

// One search, seeded by hint, which then holds its choice.
template <typename ScaleForm>
SavingChoice search_saving(double cash, int start, const PreparedContinuation& continuation, const ScaleForm& scale,
                           int& hint) {
    const SearchResult found = capital_search(cash, start, continuation, hint);
    hint = found.choice;
    return {scale.back(found.value, found.choice), found.choice, NO_CHOICE};
}
