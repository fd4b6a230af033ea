/*
 * Values choices that are already stored, for people given by their initial states, and keeps
 * utility, periods, taste shocks and constants apart. evaluate_policies sorts the people by
 * ability cell, and for each occupied cell Pass runs three lives backward, one per education,
 * before it reads off each person's value at the schooling choice. In each period the parts of the
 * options are built from the next period's expectation and then weighted by how often the stored
 * values choose them. Nothing is optimised again: the consumption scale changes the utility of
 * consumption, while savings, careers and schooling stay as stored.
 */
#include "experiment/policy_evaluation.h"

#include "solver/career_budgets.h"
#include "solver/career_options.h"
#include "solver/parallel_cells.h"
#include "solver/payoffs.h"
#include "solver/solution_views.h"

namespace {

// The parts of the options of one state, by option slot.
struct StateParts {
    // The first slot is wage work in the working ages and life without a business in retirement;
    // the others are the business options.
    ValueParts slot[OPTION_SLOTS];
};
// The parts expected over the taste shocks at each capital level of one period,
// by the flag or business type a state is entered with: [x] in the working ages,
// [bus] in retirement.
struct PeriodExpectation {
    // Sized for retirement. The working ages fill the first EXP_BUS_TYPE rows and look up rows 0
    // and 1, so what retirement left in further rows is not read there.
    ValueParts at[EXP_BUS_TYPE_RETIRE][CAP];
};

// Each part is summed on its own, which is valid because an expectation is linear in the parts.
void add_weighted(ValueParts& sum, double weight, const ValueParts& p) {
    sum.utility += weight * p.utility;
    sum.periods += weight * p.periods;
    sum.taste += weight * p.taste;
    sum.constant += weight * p.constant;
}

// The marker goes into the constant with no utility and no periods, so the consumption scale
// cannot move it.
ValueParts infeasible() { return {0.0, 0.0, 0.0, INFEASIBLE_VALUE}; }

// Holds references and has only const methods, so one Pass can serve the cells that run in
// parallel; what it refers to must outlive it.
struct Pass {
    const Model& m;
    const ModelStorage& st;
    const Prices& prices;
    double subsidy;
    double scale;

    // The scale enters here and nowhere else, so budgets and savings are the same at any scale.
    double utility(double c) const { return crra_utility(scale * c, m.utility); }

    // u(c - K') + beta'*E[V'(k')] of a saving k' out of cash; nothing affordable is a constant.
    ValueParts saving(double cash, int next, double beta, const ValueParts* expected) const {
        // Has to come before the look-up, since NO_CHOICE is not a capital level that could index
        // expected.
        if (next == NO_CHOICE) return infeasible();
        const ValueParts& e = expected[next];
        // periods counts discounted periods of consumption: with beta 0.9 and 2 expected later, it
        // is 1 + 1.8 = 2.8. Taste has no term for the present period here; taste_expected adds it.
        return {utility(cash - capital_level(next)) + beta * e.utility, 1.0 + beta * e.periods, beta * e.taste,
                beta * e.constant};
    }

    // An option over its seven income shocks, each saving as stored (or, without a
    // next period, consuming the whole cash).
    ValueParts over_shocks(const double cash[SHOCK], const double prob[SHOCK], const CapitalIndex next[SHOCK],
                           double beta, const ValueParts* expected) const {
        // If one income shock leaves nothing affordable, its marker enters the constant weighted
        // by that shock's probability.
        ValueParts sum;
        for (int s = 0; s < SHOCK; ++s)
            add_weighted(sum, prob[s], expected == nullptr ? ValueParts{utility(cash[s]), 1.0, 0.0, 0.0}
                                                           : saving(cash[s], next[s], beta, expected));
        return sum;
    }

    // The taste shocks' expectation at each capital level: the option the stored
    // values decide for, its taste shock joining T. Each pair's probability goes to
    // the slot it chooses; the shocks of the businesses chosen are summed apart.
    template <typename Choose>
    void taste_expected(const StateOptions* states, const StateParts* parts, Choose&& choose, ValueParts out[CAP]) const {
        const ShockProcesses& sp = m.sp;
        for (int k = 0; k < CAP; ++k) {
            // A slot chosen at two shock pairs with probabilities 0.2 and 0.1 ends with weight
            // 0.3, so its parts are added once instead of once per pair.
            double weight[OPTION_SLOTS] = {0.0, 0.0, 0.0, 0.0};
            double taste = 0.0;
            for (int cn = 0; cn < SHOCK; ++cn)
                for (int ci = 0; ci < SHOCK; ++ci) {
                    const double tn = sp.consump_n_grid[cn], ti = sp.consump_i_grid[ci];
                    const double q = sp.consump_n_prob[cn] * sp.consump_i_prob[ci];
                    const StateChoice c = choose(states[k], tn, ti);
                    weight[c.slot] += q;
                    // Only the shock of the business chosen counts, and the first slot has none.
                    // Since the choice depends on the shocks, this sum need not be zero even where
                    // the shocks themselves average to zero.
                    taste += c.career == NON_INCORP ? q * tn : c.career == INCORP ? q * ti : 0.0;
                }
            ValueParts sum;
            // Slots that are not chosen at any shock pair are left out, which keeps their markers
            // from touching the sum.
            for (int slot = 0; slot < OPTION_SLOTS; ++slot)
                if (weight[slot] != 0.0) add_weighted(sum, weight[slot], parts[k].slot[slot]);
            // Added to, not assigned: the sum already holds the discounted taste of later periods.
            sum.taste += taste;
            out[k] = sum;
        }
    }

    // Retirement period p of one cell, from the expectation of period p + 1 (null in the last).
    void retirement_period(int p, int cell, const PeriodExpectation* next, PeriodExpectation& out) const {
        const CellState c = decompose_solver_cell(cell);
        const ShockProcesses& sp = m.sp;
        const double r = prices.interest_rate;
        const bool last = next == nullptr;
        // The last period has nothing to discount, so the discount table is not read for it.
        const double beta = last ? 0.0 : m.retirement_discount[p - RETIRE_AGE];
        const double pension = pension_income(m, sp.abi_em_grid[c.em], c.edu, prices.wage);
        const CellIncomes incomes = cell_incomes(m, c, p, prices.wage, r);
        // Points at capital level 0; the levels follow one another, so states[k] is the state at
        // level k.
        const StateOptions* states = &st.retirement[retirement_index(0, p, cell, 0)];
        const auto expected = [&](int bus) { return last ? nullptr : next->at[bus]; };
        StateParts parts[CAP];
        for (int k = 0; k < CAP; ++k) {
            const StateOptions& o = states[k];
            const double cash = retiree_cash_on_hand(k, r, pension);
            // The pension carries no income shock, so a single saving, stored at shock index 0,
            // covers this option.
            parts[k].slot[FIRST_SLOT] = last ? ValueParts{utility(cash), 1.0, 0.0, 0.0}
                                             : saving(cash, o.next_capital[FIRST_SLOT][0], beta, expected(RETIRE));
            // Set before the test below, so a capital level without an open business keeps the
            // markers in these slots.
            for (int slot = NON_INCORP_SLOT; slot < OPTION_SLOTS; ++slot)
                parts[k].slot[slot] = {0.0, 0.0, 0.0, NO_BUSINESS_VALUE};
            if (!business_open(k)) continue;
            const BusinessBudgets b = business_budgets(m, incomes, k, r);
            parts[k].slot[NON_INCORP_SLOT] = over_shocks(b.non_incorp, sp.n_shock_prob, o.next_capital[NON_INCORP_SLOT],
                                                         beta, expected(NON_INCORP));
            parts[k].slot[INCORP_ENTERED_SLOT] = over_shocks(b.incorp_entering, sp.i_shock_prob,
                                                             o.next_capital[INCORP_ENTERED_SLOT], beta, expected(INCORP));
            // Entering and continuing differ in this period's budget but share the expectation,
            // because both go into the next period as incorporated.
            parts[k].slot[INCORP_CONTINUED_SLOT] = over_shocks(b.incorp_continuing, sp.i_shock_prob,
                                                               o.next_capital[INCORP_CONTINUED_SLOT], beta, expected(INCORP));
        }
        // The parts do not depend on the business type the period is entered with; only the choice
        // does, so they are built once and weighted anew for each type.
        for (int bus = 0; bus < EXP_BUS_TYPE_RETIRE; ++bus)
            taste_expected(states, parts,
                           [bus](const StateOptions& o, double tn, double ti) { return retirement_choice(o, bus, tn, ti); },
                           out.at[bus]);
    }

    // Working period t of one cell, from the expectation of period t + 1 (retirement
    // period 9 at t = 8, entered with the business type of the career chosen).
    void working_period(int t, int cell, const PeriodExpectation& next, PeriodExpectation& out) const {
        const CellState c = decompose_solver_cell(cell);
        const ShockProcesses& sp = m.sp;
        const double r = prices.interest_rate;
        const CellIncomes incomes = cell_incomes(m, c, t, prices.wage, r);
        const StateOptions* states = &st.working[working_index(0, t, cell, 0)];
        const auto expected = [&](int career) {
            // The last working period looks into retirement, whose rows are told apart by career.
            // Earlier ones look into a working period, where row 1 means incorporated and both
            // workers and the non-incorporated read row 0.
            if (t == RETIRE_AGE - 1) return next.at[career];
            return next.at[career == INCORP ? 1 : 0];
        };
        StateParts parts[CAP];
        for (int k = 0; k < CAP; ++k) {
            const StateOptions& o = states[k];
            double cash[SHOCK];
            worker_budgets(incomes, k, r, cash);
            // Unlike the pension, the wage is uncertain, so work is averaged over the income
            // shocks with a stored saving for each.
            parts[k].slot[FIRST_SLOT] =
                over_shocks(cash, sp.w_shock_prob, o.next_capital[FIRST_SLOT], m.discount, expected(WORKER));
            for (int slot = NON_INCORP_SLOT; slot < OPTION_SLOTS; ++slot)
                parts[k].slot[slot] = {0.0, 0.0, 0.0, NO_BUSINESS_VALUE};
            if (!business_open(k)) continue;
            const BusinessBudgets b = business_budgets(m, incomes, k, r);
            parts[k].slot[NON_INCORP_SLOT] = over_shocks(b.non_incorp, sp.n_shock_prob, o.next_capital[NON_INCORP_SLOT],
                                                         m.discount, expected(NON_INCORP));
            parts[k].slot[INCORP_ENTERED_SLOT] = over_shocks(b.incorp_entering, sp.i_shock_prob,
                                                             o.next_capital[INCORP_ENTERED_SLOT], m.discount, expected(INCORP));
            parts[k].slot[INCORP_CONTINUED_SLOT] =
                over_shocks(b.incorp_continuing, sp.i_shock_prob, o.next_capital[INCORP_CONTINUED_SLOT], m.discount,
                            expected(INCORP));
        }
        for (int x = 0; x < EXP_BUS_TYPE; ++x)
            taste_expected(states, parts,
                           [x](const StateOptions& o, double tn, double ti) { return working_choice(o, x, tn, ti); },
                           out.at[x]);
    }

    // A cell's whole life backward; first_expected: its expectation at period `keep` (x = 0).
    void life(int cell, int keep, ValueParts first_expected[CAP]) const {
        // Two buffers are enough, as a period needs just the one after it. After each swap next
        // holds the newest expectation and now is free to be overwritten.
        PeriodExpectation a{}, b{};
        PeriodExpectation* next = &a;
        PeriodExpectation* now = &b;
        retirement_period(AGE - 1, cell, nullptr, *next);
        for (int p = AGE - 2; p >= RETIRE_AGE; --p) {
            retirement_period(p, cell, next, *now);
            std::swap(next, now);
        }
        for (int t = RETIRE_AGE - 1; t >= keep; --t) {
            working_period(t, cell, *next, *now);
            std::swap(next, now);
        }
        // The loop has stopped at period `keep`, so next is that period's expectation; row 0 is a
        // life not entered as incorporated.
        for (int k = 0; k < CAP; ++k) first_expected[k] = next->at[0][k];
    }

    // The schooling value's parts at one person's state.
    ValueParts school(const InitialState& at, const ValueParts* no_college, const ValueParts* college_next,
                      const ValueParts* elite_next) const {
        const SchoolChoice choice = school_choice_at(st, m.sp, 0, at.ability_cell, at.own, at.family, at.cc, at.ce);
        // Someone without college starts working in period 0, so the value is that life's at their
        // own capital, with no schooling taste.
        if (choice.edu == NO_COLLEGE) return no_college[at.own]; // period 0 is not discounted
        const int em = decompose_ability_cell(at.ability_cell).em;
        const Education& bars = m.parameters.education;
        // The ability index must reach the bar of the school chosen: with a bar of 3, index 3 is
        // admitted and index 2 gets the infeasible marker.
        const bool admitted = choice.edu == COLLEGE ? em >= bars.lowest_college_ability : em >= bars.lowest_elite_ability;
        const double taste = choice.edu == COLLEGE ? m.sp.consump_c_grid[at.cc] : m.sp.consump_e_grid[at.ce];
        ValueParts parts = infeasible();
        if (admitted) {
            const double cash = school_cash_on_hand(m, choice.edu, at.own, at.family, em, prices.interest_rate, subsidy);
            // The school period consumes and saves once, then continues with period 1's
            // expectation, which is why the two school lives are kept from period 1.
            parts = saving(cash, choice.next_capital, m.discount, choice.edu == COLLEGE ? college_next : elite_next);
        }
        // The taste for the school is added whether or not the person is admitted.
        parts.taste += taste;
        return parts;
    }
};

} // namespace

// Takes the capital index of period 0 only, since the evaluation starts there and later levels
// follow from the stored policies.
InitialState initial_state_of(const PersonRecord& p) {
    return {ability_cell(p.abi_em_idx, p.abi_ub_idx, p.abi_ib_idx), p.cap_idx[0], p.fam_cap_idx, p.consump_c_idx,
            p.consump_e_idx};
}

std::vector<ValueParts> evaluate_policies(const Model& model, const ModelStorage& storage, const Prices& prices,
                                          double subsidy, const std::vector<InitialState>& people,
                                          double consumption_scale) {
    // Wraps the people as a list of one and takes back its single result, so both overloads share
    // the same evaluation.
    return evaluate_policies(model, storage, prices, subsidy, {&people}, consumption_scale).front();
}

std::vector<std::vector<ValueParts>> evaluate_policies(const Model& model, const ModelStorage& storage,
                                                       const Prices& prices, double subsidy,
                                                       const std::vector<const std::vector<InitialState>*>& lists,
                                                       double consumption_scale) {
    // Who starts in each ability cell: (list, person).
    std::vector<std::vector<std::pair<int, int>>> by_cell(ABILITY_CELLS);
    std::vector<std::vector<ValueParts>> parts(lists.size());
    for (std::size_t l = 0; l < lists.size(); ++l) {
        // Sized before the parallel loop, so each cell writes to existing elements that belong to
        // its own people, and results keep the order of the input.
        parts[l].resize(lists[l]->size());
        for (std::size_t i = 0; i < lists[l]->size(); ++i)
            by_cell[(*lists[l])[i].ability_cell].push_back({static_cast<int>(l), static_cast<int>(i)});
    }
    const Pass pass{model, storage, prices, subsidy, consumption_scale};
    // Each ability cell's three educations' lives, then the people who start in it.
    for_each_cell_in_parallel(ABILITY_CELLS, [&](int cell) {
        // A cell where nobody starts is skipped, which saves its three lives.
        if (by_cell[cell].empty()) return;
        const AbilityState a = decompose_ability_cell(cell);
        ValueParts no_college[CAP], college_next[CAP], elite_next[CAP];
        // Without college the life is needed from period 0; the other two start at period 1, as
        // school() values period 0 itself.
        pass.life(solver_cell(NO_COLLEGE, a.em, a.ub, a.ib), 0, no_college);
        pass.life(solver_cell(COLLEGE, a.em, a.ub, a.ib), 1, college_next);
        pass.life(solver_cell(ELITE, a.em, a.ub, a.ib), 1, elite_next);
        // The people of all lists share the three lives just computed, so a further list costs
        // look-ups in an occupied cell and no new backward pass.
        for (const auto& [l, i] : by_cell[cell])
            parts[l][i] = pass.school((*lists[l])[i], no_college, college_next, elite_next);
    });
    return parts;
}
