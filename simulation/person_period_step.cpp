/*
 * Turns a solved policy into one lived period. The option is looked up at the grid indices kept in
 * the person's record, its career is priced into income and business capital, and record() writes
 * the result back. The live_ functions chain these moves, while the take_ functions work on a
 * choice the caller already holds. A person's periods must run in ascending order, because each
 * reads the capital index and business state that the one before left behind.
 */
#include "simulation/person_period_step.h"

#include "solver/payoffs.h"

SchoolChoice school_choice_of(const ModelStorage& storage, const Model& m, const PersonRecord& p) {
    // Education is what this choice decides, so the cell is built from the abilities alone and
    // p.edu is not read.
    return school_choice_at(storage, m.sp, 0, ability_cell(p.abi_em_idx, p.abi_ub_idx, p.abi_ib_idx), p.cap_idx[0],
                            p.fam_cap_idx, p.consump_c_idx, p.consump_e_idx);
}

StateChoice working_choice_of(const ModelStorage& storage, const Model& m, const PersonRecord& p, int t,
                              int x) {
    // p.edu is part of the cell here, so it must be set before the first call. The flag x and the
    // two tastes are not in the index; they are applied to the options afterwards.
    const StateOptions& options = storage.working[working_index(
        0, t, solver_cell(p.edu, p.abi_em_idx, p.abi_ub_idx, p.abi_ib_idx), p.cap_idx[t])];
    return working_choice(options, x, m.sp.consump_n_grid[p.consump_n_idx[t]], m.sp.consump_i_grid[p.consump_i_idx[t]]);
}

StateChoice retirement_choice_of(const ModelStorage& storage, const Model& m, const PersonRecord& p, int t,
                                 int bus) {
    const StateOptions& options = storage.retirement[retirement_index(
        0, t, solver_cell(p.edu, p.abi_em_idx, p.abi_ub_idx, p.abi_ib_idx), p.cap_idx[t])];
    return retirement_choice(options, bus, m.sp.consump_n_grid[p.consump_n_idx[t]], m.sp.consump_i_grid[p.consump_i_idx[t]]);
}

double initial_value_at(const ModelStorage& storage, const Model& m, const PersonRecord& p) {
    return school_choice_of(storage, m, p).value;
}

BusinessIncome business_net_income(const Model& m, int career, double own_ability, double a_em, int edu, int t,
                                   double shock, double r, int capital_idx, bool pays_entry) {
    const double z = business_productivity(m, career, own_ability, a_em, edu, t, shock);
    const double kb = business_capital(m, career, z, r, capital_idx);
    const double out = business_output(m, career, kb, z, pays_entry);
    // The capital is repaid with interest, so income is negative when out falls short of the
    // repayment. With r = 0.04, kb = 100000 and out = 150000 it is 150000 - 104000 = 46000.
    return {out - (1.0 + r) * kb, kb};
}

int usable_capital_index(int entry) { return entry == NO_CHOICE ? 0 : entry; }

BusinessDraws business_draws(const Model& m, const PersonRecord& p, int t, int career) {
    // Any career but INCORP falls through to the NON_INCORP ability and shock, so callers must
    // pass one of the two business careers.
    if (career == INCORP) return {m.sp.abi_ib_grid[p.abi_ib_idx], m.sp.i_shock_grid[p.i_shock_idx[t]]};
    return {m.sp.abi_ub_grid[p.abi_ub_idx], m.sp.n_shock_grid[p.n_shock_idx[t]]};
}

// A business_in of 1 reads differently on each side of RETIRE_AGE: at t = 8 it means incorporated
// and no cost is due, at t = 9 it means NON_INCORP and the cost is due.
bool pays_entry_cost(int t, int business_in) { return t < RETIRE_AGE ? business_in != 1 : business_in != INCORP; }

namespace {

// Income and business capital of a business period; both generations and both age ranges.
BusinessIncome business_period(const PersonRecord& p, int t, int career, const Model& m, double r,
                               bool pays_entry) {
    const BusinessDraws d = business_draws(m, p, t, career);
    return business_net_income(m, career, d.own_ability, m.sp.abi_em_grid[p.abi_em_idx], p.edu, t, d.shock, r,
                               p.cap_idx[t], pays_entry);
}

void record(PersonRecord& p, int t, PeriodOutcome& out, int next_capital) {
    // Taken from the raw entry, because after the replacement a missing choice looks like a
    // genuine index 0.
    out.no_choice = next_capital == NO_CHOICE;
    out.next_cap_idx = usable_capital_index(next_capital);
    p.career[t] = out.career;
    p.income[t] = out.income;
    p.bus_type[t] = out.bus_type;
    p.cap_idx[t + 1] = out.next_cap_idx;
}

} // namespace

PeriodOutcome take_school_period(PersonRecord& student, int next_capital) {
    PeriodOutcome out{};
    out.career = -1;
    out.income = 0.0;
    out.bus_type = 0;
    record(student, 0, out, next_capital);
    return out;
}

PeriodOutcome take_working_period(PersonRecord& p, int t, int x, const StateChoice& choice, const Model& m,
                                  double wage, double r, bool retirement_follows) {
    PeriodOutcome out{};
    out.career = choice.career;
    int shock_idx;
    if (choice.career == WORKER) {
        out.income = worker_earnings(m, m.sp.abi_em_grid[p.abi_em_idx], p.edu, t, m.sp.w_shock_grid[p.w_shock_idx[t]], wage);
        out.bus_type = 0;
        shock_idx = p.w_shock_idx[t];
    } else if (choice.career == NON_INCORP) {
        const BusinessIncome business = business_period(p, t, NON_INCORP, m, r, false);
        out.income = business.income;
        out.business_capital = business.business_capital;
        // The working-age flag only remembers incorporation, so one period outside INCORP resets
        // it and a return pays the entry cost again.
        out.bus_type = retirement_follows ? NON_INCORP : 0;
        shock_idx = p.n_shock_idx[t];
    } else {
        const BusinessIncome business = business_period(p, t, INCORP, m, r, pays_entry_cost(t, x));
        out.income = business.income;
        out.business_capital = business.business_capital;
        out.bus_type = retirement_follows ? INCORP : 1;
        shock_idx = p.i_shock_idx[t];
    }
    // next_capital is indexed by shock point, so the index must come from the same shock that
    // priced the income.
    record(p, t, out, choice.next_capital[shock_idx]);
    return out;
}

bool survives(const Model& m, const PersonRecord& p, int t) {
    // The survival table starts at the first retirement period: t = 9 reads entry 0 and t = 16
    // entry 7. An earlier t would index below it.
    return m.parameters.retirement.survival[t - RETIRE_AGE] > static_cast<float>(p.survival_draw[t]);
}

PeriodOutcome take_retirement_period(PersonRecord& p, int t, int bus, const StateChoice& choice,
                                     const Model& m, double wage, double r) {
    PeriodOutcome out{};
    out.career = choice.career;
    int shock_idx;
    if (choice.career == RETIRE) {
        out.income = pension_income(m, m.sp.abi_em_grid[p.abi_em_idx], p.edu, wage);
        out.bus_type = 0;
        shock_idx = 0; // the pension has no shock: all seven entries are equal
    } else if (choice.career == NON_INCORP) {
        const BusinessIncome business = business_period(p, t, NON_INCORP, m, r, false);
        out.income = business.income;
        out.business_capital = business.business_capital;
        out.bus_type = NON_INCORP;
        shock_idx = p.n_shock_idx[t];
    } else {
        const BusinessIncome business = business_period(p, t, INCORP, m, r, pays_entry_cost(t, bus));
        out.income = business.income;
        out.business_capital = business.business_capital;
        out.bus_type = INCORP;
        shock_idx = p.i_shock_idx[t];
    }
    record(p, t, out, choice.next_capital[shock_idx]);
    return out;
}

PeriodOutcome live_first_period(PersonRecord& p, const ModelStorage& storage, const Model& m, double wage,
                                double r) {
    const SchoolChoice school = school_choice_of(storage, m, p);
    // Stored before the lookup below, which needs p.edu to find the cell.
    p.edu = school.edu;
    if (p.edu != NO_COLLEGE) return take_school_period(p, school.next_capital);
    return take_working_period(p, 0, 0, working_choice_of(storage, m, p, 0, 0), m, wage, r, false);
}

PeriodOutcome live_working_period(PersonRecord& p, int t, const ModelStorage& storage, const Model& m,
                                  double wage, double r, bool retirement_follows) {
    const int x = p.bus_type[t - 1];
    return take_working_period(p, t, x, working_choice_of(storage, m, p, t, x), m, wage, r, retirement_follows);
}

PeriodOutcome live_retirement_period(PersonRecord& p, int t, const ModelStorage& storage, const Model& m,
                                     double wage, double r) {
    // At t = 9 this was written by period 8, which must have run with retirement_follows true;
    // otherwise an incorporated owner's 1 would be taken for NON_INCORP.
    const int bus = p.bus_type[t - 1];
    return take_retirement_period(p, t, bus, retirement_choice_of(storage, m, p, t, bus), m, wage, r);
}
