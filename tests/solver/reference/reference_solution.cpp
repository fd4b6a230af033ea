/*
 * Rebuilds the options of single states so that stored results can be compared with them bit for
 * bit. Each state function first fills ev with the discounted expected value of every next capital
 * level, read from periods already in storage, so those must be solved beforehand. It then
 * computes cash on hand for each option and shock, lets a literal search choose the next capital,
 * and averages the best values over the shocks. The transfer state also searches over a column of
 * child values. The order of multiplications and additions is part of the result, because
 * regrouping them can change the last bits.
 */
#include "tests/solver/reference/reference_solution.h"

#include <cstring>

#include "solver/payoffs.h"
#include "solver/solution_views.h"
#include "tests/solver/reference/literal_searches.h"

namespace {

// ev of the next period: value_at(c, cn, ci) discounted by beta, over the taste shocks.
template <typename ValueAt>
void continuation(const Model& m, double beta, ValueAt&& value_at, double ev[CAP]) {
    // Beta multiplies each term rather than the finished sum, and the two probabilities follow one
    // at a time. Factoring any of them out would be equal in exact arithmetic but could round
    // differently.
    for (int c = 0; c < CAP; ++c) {
        ev[c] = 0.0;
        for (int s1 = 0; s1 < SHOCK; ++s1)
            for (int s2 = 0; s2 < SHOCK; ++s2)
                ev[c] = ev[c] + ((value_at(c, s1, s2) * beta) * m.sp.consump_n_prob[s1]) * m.sp.consump_i_prob[s2];
    }
}

// Cash on hand of one option after shock s.
double option_cash(const Model& m, const CellState& c, int period, int k, const Prices& prices,
                   int slot, int s) {
    // Shock s is drawn from a different grid for each kind of option: wage, non-incorporated or
    // incorporated. Both incorporated slots share one productivity and one business capital, and
    // differ only in the flag passed to business_cash_on_hand.
    const double r = prices.interest_rate;
    if (slot == FIRST_SLOT)
        return worker_cash_on_hand(k, r, worker_earnings(m, m.sp.abi_em_grid[c.em], c.edu, period, m.sp.w_shock_grid[s],
                                                         prices.wage));
    const int career = slot == NON_INCORP_SLOT ? NON_INCORP : INCORP;
    const double own = career == NON_INCORP ? m.sp.abi_ub_grid[c.ub] : m.sp.abi_ib_grid[c.ib];
    const double shock = career == NON_INCORP ? m.sp.n_shock_grid[s] : m.sp.i_shock_grid[s];
    const double z = business_productivity(m, career, own, m.sp.abi_em_grid[c.em], c.edu, period, shock);
    const double kb = business_capital(m, career, z, r, k);
    return business_cash_on_hand(m, career, k, kb, z, r, slot == INCORP_ENTERED_SLOT);
}

// The discount factors from the parameters themselves: survival times beta in
// single precision at retirement, beta widened otherwise.
double retirement_beta(const Model& m, int period) {
    // Survival is indexed from retirement, so period must be at least RETIRE_AGE. The product is
    // rounded before it is widened, and widening the factors first could give other low bits.
    return static_cast<double>(m.parameters.retirement.survival[period - RETIRE_AGE] *
                               m.parameters.preferences.discount_factor);
}
double beta(const Model& m) { return static_cast<double>(m.parameters.preferences.discount_factor); }
// Consumption's scale in the utility, u(scale*c), from the parameters themselves.
double scale(const Model& m) { return m.parameters.preferences.consumption_scale; }

// The weights must belong to the grid option_cash drew its shock from. Every slot other than the
// first and the non-incorporated one takes the incorporated weights.
const double* shock_probabilities(const Model& m, int slot) {
    return slot == FIRST_SLOT ? m.sp.w_shock_prob : slot == NON_INCORP_SLOT ? m.sp.n_shock_prob : m.sp.i_shock_prob;
}

} // namespace

// Solves one retirement state: a pension option without shocks and the business options with them.
// One continuation is built for each value of bus, since retirement_choice depends on it.
StateOptions reference_retirement_options(const Model& m, const ModelStorage& st, const Prices& prices,
                                          int period, int cell, int k) {
    const CellState c = decompose_solver_cell(cell);
    const double r = prices.interest_rate;
    // Zeroed because the last period, AGE - 1, has no successor and leaves it unfilled; save then
    // never reads it.
    double ev[3][CAP] = {};
    if (period < AGE - 1)
        for (int bus = 0; bus < 3; ++bus)
            continuation(m, retirement_beta(m, period),
                         [&](int next, int cn, int ci) {
                             return retirement_choice(st.retirement[retirement_index(0, period + 1, cell, next)], bus,
                                                      m.sp.consump_n_grid[cn], m.sp.consump_i_grid[ci])
                                 .value;
                         },
                         ev[bus]);
    // In the last period all cash is consumed and no search runs, so the value is just the utility
    // of scaled cash. Earlier periods search next capital from 0 upward, which rules out ending in
    // debt.
    const auto save = [&](double cash, const double* next_ev) {
        return period == AGE - 1 ? SearchResult{crra_utility(scale(m) * cash, m.utility), 4}
                                 : literal_capital_search(cash, 0, next_ev, m.utility, scale(m));
    };

    StateOptions o{};
    const SearchResult pension = save(retiree_cash_on_hand(k, r, pension_income(m, m.sp.abi_em_grid[c.em], c.edu, prices.wage)), ev[0]);
    o.value[FIRST_SLOT] = pension.value;
    // The pension does not depend on a shock, so one search serves them all. Its choice is copied
    // to every shock because same_state compares each entry.
    for (int s = 0; s < SHOCK; ++s) o.next_capital[FIRST_SLOT][s] = static_cast<CapitalIndex>(pension.choice);
    for (int slot = NON_INCORP_SLOT; slot < OPTION_SLOTS; ++slot) {
        // A state in debt cannot run a business. With zero capital at index 6, k = 5 is skipped
        // and k = 6 is searched. The skipped slot keeps the zero choices from the initialisation
        // of o, and these count in the comparison too.
        if (capital_level(k) < 0) {
            o.value[slot] = NO_BUSINESS_VALUE;
            continue;
        }
        double best[SHOCK];
        // Saving is chosen after the shock is known: each shock gets its own maximum and only then
        // is the expectation taken. Averaging cash first would give a different value.
        for (int s = 0; s < SHOCK; ++s) {
            const SearchResult f = save(option_cash(m, c, period, k, prices, slot, s), ev[slot == NON_INCORP_SLOT ? 1 : 2]);
            best[s] = f.value;
            o.next_capital[slot][s] = static_cast<CapitalIndex>(f.choice);
        }
        o.value[slot] = shock_expectation(best, shock_probabilities(m, slot));
    }
    return o;
}

// Solves one working-age state in the same way as retirement, except that the first slot is a
// worker whose earnings vary with the shock, so it is searched once per shock as well.
StateOptions reference_working_options(const Model& m, const ModelStorage& st, const Prices& prices,
                                       int age, int cell, int k) {
    const CellState c = decompose_solver_cell(cell);
    double ev[3][CAP];
    for (int career = 0; career < 3; ++career)
        continuation(m, beta(m),
                     [&](int next, int cn, int ci) {
                         const double tn = m.sp.consump_n_grid[cn], ti = m.sp.consump_i_grid[ci];
                         // The last working age continues into the retirement array, where the
                         // choice distinguishes all three careers. At earlier ages only the
                         // incorporated flag matters, so the worker and non-incorporated columns
                         // of ev come out identical.
                         if (age == RETIRE_AGE - 1)
                             return retirement_choice(st.retirement[retirement_index(0, RETIRE_AGE, cell, next)], career,
                                                      tn, ti)
                                 .value;
                         return working_choice(st.working[working_index(0, age + 1, cell, next)],
                                               career == INCORP ? 1 : 0, tn, ti)
                             .value;
                     },
                     ev[career]);
    StateOptions o{};
    for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
        if (slot != FIRST_SLOT && capital_level(k) < 0) {
            o.value[slot] = NO_BUSINESS_VALUE;
            continue;
        }
        // Both incorporated slots map to one career and so share a continuation; whether the
        // business was just entered affects only current cash.
        const int career = slot == FIRST_SLOT ? WORKER : slot == NON_INCORP_SLOT ? NON_INCORP : INCORP;
        double best[SHOCK];
        for (int s = 0; s < SHOCK; ++s) {
            const SearchResult f = literal_capital_search(option_cash(m, c, age, k, prices, slot, s), 0, ev[career], m.utility, scale(m));
            best[s] = f.value;
            o.next_capital[slot][s] = static_cast<CapitalIndex>(f.choice);
        }
        o.value[slot] = shock_expectation(best, shock_probabilities(m, slot));
    }
    return o;
}

// Values the three schooling paths of a child with own capital m and family capital n. Without
// college the child starts work in period 0 with m, so that value does not depend on n; the other
// two paths search for the capital carried into period 1.
ReferenceSchooling reference_schooling(const Model& model, const ModelStorage& st, double r, double subsidy,
                                       int ability, int m, int n) {
    const AbilityState a = decompose_ability_cell(ability);
    const auto period_value = [&](int period, int edu, int k, int cn, int ci) {
        return working_choice(st.working[working_index(0, period, solver_cell(edu, a.em, a.ub, a.ib), k)], 0,
                              model.sp.consump_n_grid[cn], model.sp.consump_i_grid[ci])
            .value;
    };
    // This is an expectation over the taste shocks of period 0 itself, so no discount factor
    // enters, unlike the two continuations below.
    ReferenceSchooling ref{0.0, {}};
    for (int s1 = 0; s1 < SHOCK; ++s1)
        for (int s2 = 0; s2 < SHOCK; ++s2)
            ref.no_college = ref.no_college + (period_value(0, NO_COLLEGE, m, s1, s2) * model.sp.consump_n_prob[s1]) *
                                                  model.sp.consump_i_prob[s2];
    double ev_college[CAP], ev_elite[CAP];
    continuation(model, beta(model), [&](int k, int cn, int ci) { return period_value(1, COLLEGE, k, cn, ci); }, ev_college);
    continuation(model, beta(model), [&](int k, int cn, int ci) { return period_value(1, ELITE, k, cn, ci); }, ev_elite);
    // Students may borrow: the search starts at -60000, which is index 0 of the capital grid,
    // whereas the searches at later ages start at 0, index 6.
    const SearchResult college =
        literal_capital_search(school_cash_on_hand(model, COLLEGE, m, n, a.em, r, subsidy), -60000, ev_college, model.utility,
                               scale(model));
    const SearchResult elite =
        literal_capital_search(school_cash_on_hand(model, ELITE, m, n, a.em, r, subsidy), -60000, ev_elite, model.utility,
                               scale(model));
    const Education& bars = model.parameters.education;
    // Ability below the bar replaces only the value; an ability exactly at the bar still
    // qualifies. The searched next capital is stored either way, so a kernel has to produce that
    // index even for an infeasible school.
    ref.schools.college = a.em < bars.lowest_college_ability ? INFEASIBLE_VALUE : college.value;
    ref.schools.elite = a.em < bars.lowest_elite_ability ? INFEASIBLE_VALUE : elite.value;
    ref.schools.college_next = static_cast<CapitalIndex>(college.choice);
    ref.schools.elite_next = static_cast<CapitalIndex>(elite.choice);
    return ref;
}

// Expected value of a child over the two schooling taste shocks and the three abilities, each
// ability drawn from the row of the parent's own. Both the nesting of the loops and the grouping
// of the product fix the rounding, so neither can be rearranged.
double child_value_reference(const Model& model, const ModelStorage& st, int parent_ability_cell, int m, int n) {
    const AbilityState parent = decompose_ability_cell(parent_ability_cell);
    const ShockProcesses& sp = model.sp;
    const double omega = static_cast<double>(model.parameters.preferences.altruism_weight);
    double sum = 0.0;
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se)
            for (int cem = 0; cem < ABI; ++cem)
                for (int cub = 0; cub < ABI; ++cub)
                    for (int cib = 0; cib < ABI; ++cib) {
                        const double v = school_choice_at(st, sp, 0, ability_cell(cem, cub, cib), m, n, sc, se).value;
                        sum = sum + (((((v * omega) * sp.consump_c_prob[sc]) * sp.consump_e_prob[se]) *
                                      sp.abi_em_trans[parent.em][cem]) * sp.abi_ub_trans[parent.ub][cub]) *
                                        sp.abi_ib_trans[parent.ib][cib];
                    }
    return sum;
}

// Solves a state at VIVOS_AGE, where the parent picks next capital and a transfer together, once
// for each option and shock.
ReferenceTransferState reference_transfer_state(const Model& m, const ModelStorage& st,
                                                const Prices& prices, int cell, int k) {
    const CellState c = decompose_solver_cell(cell);
    const int period = VIVOS_AGE;
    double cv_column[CAP];
    // Entry t is the child's value when the transfer t becomes the child's own capital and the
    // parent's current capital k is the family capital. It does not vary with the parent's next
    // capital, so one column serves every slot and shock.
    for (int t = 0; t < CAP; ++t) cv_column[t] = child_value_reference(m, st, ability_cell(c.em, c.ub, c.ib), t, k);
    double ev[3][CAP];
    for (int career = 0; career < 3; ++career)
        continuation(m, beta(m),
                     [&](int next, int cn, int ci) {
                         return working_choice(st.working[working_index(0, period + 1, cell, next)],
                                               career == INCORP ? 1 : 0, m.sp.consump_n_grid[cn], m.sp.consump_i_grid[ci])
                             .value;
                     },
                     ev[career]);
    ReferenceTransferState ref{};
    for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
        // As in the other stages, debt excludes the business options; their next capital and
        // transfer indices stay at zero.
        if (slot != FIRST_SLOT && capital_level(k) < 0) {
            ref.options.value[slot] = NO_BUSINESS_VALUE;
            continue;
        }
        const int career = slot == FIRST_SLOT ? WORKER : slot == NON_INCORP_SLOT ? NON_INCORP : INCORP;
        double best[SHOCK];
        for (int s = 0; s < SHOCK; ++s) {
            const JointSearchResult f = literal_joint_search(option_cash(m, c, period, k, prices, slot, s), ev[career], cv_column, m.utility,
                                                                 scale(m));
            best[s] = f.value;
            ref.options.next_capital[slot][s] = static_cast<CapitalIndex>(f.next_capital);
            ref.transfers.transfer[slot][s] = static_cast<CapitalIndex>(f.transfer);
        }
        ref.options.value[slot] = shock_expectation(best, shock_probabilities(m, slot));
    }
    return ref;
}

// Comparing with == would reject two identical NaNs and accept 0.0 against -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Choices are compared for every slot and shock, including options that hold only the no-business
// value.
bool same_state(const StateOptions& a, const StateOptions& b) {
    for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
        if (!same_bits(a.value[slot], b.value[slot])) return false;
        for (int s = 0; s < SHOCK; ++s)
            if (a.next_capital[slot][s] != b.next_capital[slot][s]) return false;
    }
    return true;
}

bool same_state(const SchoolOptions& a, const SchoolOptions& b) {
    return same_bits(a.college, b.college) && same_bits(a.elite, b.elite) && a.college_next == b.college_next &&
           a.elite_next == b.elite_next;
}
