/*
 * Turns the records of a finished run into panel rows and hands them one at a time to a callback.
 * The lifelong fields are filled once per person, then period_row completes a copy of them for
 * each period that gets a row. Consumption is not stored in the records: cash on hand is
 * recomputed by the budget of the career lived, and the capital carried forward is taken off.
 * panel_rows is the same walk collected into a vector, so both give the same rows in the same
 * order.
 */
#include "panel/panel_rows.h"

#include "simulation/person_period_step.h"
#include "solver/payoffs.h"

namespace {

// The row's fields that hold for the whole life of a person.
PanelRow person_fields(const RunPeople& people, const PersonRecord& p, int generation, int person, int parent) {
    const ShockProcesses& sp = people.model.sp;
    // Value-initialised, so the optional fields start empty and stay so wherever period_row does
    // not set them.
    PanelRow row{};
    row.generation = generation;
    row.person = person;
    row.parent = parent;
    row.education = p.edu;
    row.ability_index[0] = p.abi_em_idx;
    row.ability_index[1] = p.abi_ub_idx;
    row.ability_index[2] = p.abi_ib_idx;
    row.ability[0] = sp.abi_em_grid[p.abi_em_idx];
    row.ability[1] = sp.abi_ub_grid[p.abi_ub_idx];
    row.ability[2] = sp.abi_ib_grid[p.abi_ib_idx];
    row.ability_draw[0] = p.abi_em_draw;
    row.ability_draw[1] = p.abi_ub_draw;
    row.ability_draw[2] = p.abi_ib_draw;
    row.family_capital_index = p.fam_cap_idx;
    row.family_capital = capital_level(p.fam_cap_idx);
    row.taste_college_index = p.consump_c_idx;
    row.taste_elite_index = p.consump_e_idx;
    return row;
}

// The income shock the career of the period drew, if it has one.
int income_shock_index(const PersonRecord& p, int t, int career) {
    // A business career draws its shock at any age, but the worker's code counts only before
    // RETIRE_AGE, because from then on the same code means the pension.
    if (career == NON_INCORP) return p.n_shock_idx[t];
    if (career == INCORP) return p.i_shock_idx[t];
    if (career == WORKER && t < RETIRE_AGE) return p.w_shock_idx[t];
    return NOT_APPLICABLE; // the school period, the pension
}

// The index must be a real grid point; period_row tests for NOT_APPLICABLE first, since -1 would
// read before the grid. The last return is the worker's case.
double income_shock(const ShockProcesses& sp, int career, int index) {
    if (career == NON_INCORP) return sp.n_shock_grid[index];
    if (career == INCORP) return sp.i_shock_grid[index];
    return sp.w_shock_grid[index];
}

// Cash on hand of the period by the solver's own budget of the career lived;
// a business period also sets the row's business capital.
double cash_on_hand(const RunPeople& people, const PersonRecord& p, int t, PanelRow& row) {
    // Reads row.career and row.business_in, so period_row has to set both before it calls here.
    const Model& m = people.model;
    const double r = people.prices.interest_rate;
    const int k = p.cap_idx[t];
    if (row.career < 0)
        return school_cash_on_hand(m, p.edu, k, p.fam_cap_idx, p.abi_em_idx, r, people.subsidy);
    if (row.career == NON_INCORP || row.career == INCORP) {
        // The steps depend on each other: the draws give the productivity z, z gives the business
        // capital kb, and the cash needs both.
        const BusinessDraws d = business_draws(m, p, t, row.career);
        const double z =
            business_productivity(m, row.career, d.own_ability, m.sp.abi_em_grid[p.abi_em_idx], p.edu, t, d.shock);
        const double kb = business_capital(m, row.career, z, r, k);
        row.business_capital = kb;
        return business_cash_on_hand(m, row.career, k, kb, z, r, pays_entry_cost(t, row.business_in));
    }
    // A worker's income is the earnings, a retiree's the pension.
    if (t < RETIRE_AGE) return worker_cash_on_hand(k, r, p.income[t]);
    return retiree_cash_on_hand(k, r, p.income[t]);
}

// The row comes in by value, so the caller's person row stays unchanged and serves as the template
// for the next period.
PanelRow period_row(const RunPeople& people, const PersonRecord& p, PanelRow row, int t, int career) {
    row.period = t;
    row.age = printed_age(t);
    row.career = career;
    row.career_at_transfer = NOT_APPLICABLE;
    // No business precedes period 0, hence 0; later on this equals business_out of the period
    // before.
    row.business_in = t == 0 ? 0 : p.bus_type[t - 1];
    row.business_out = p.bus_type[t];
    row.capital_index = p.cap_idx[t];
    row.capital = capital_level(p.cap_idx[t]);
    const bool last = t == AGE - 1; // the whole cash is consumed
    row.next_capital_index = last ? NOT_APPLICABLE : p.cap_idx[t + 1];
    if (!last) row.next_capital = capital_level(p.cap_idx[t + 1]);
    row.shock_index = income_shock_index(p, t, career);
    if (row.shock_index != NOT_APPLICABLE) row.shock = income_shock(people.model.sp, career, row.shock_index);
    row.taste_non_incorp_index = p.consump_n_idx[t];
    row.taste_incorp_index = p.consump_i_idx[t];
    row.income = p.income[t];
    const double cash = cash_on_hand(people, p, t, row);
    // With cash of 10 and next period's capital at 4, consumption is 6; in the last period it is
    // the full 10.
    row.consumption = last ? cash : cash - capital_level(p.cap_idx[t + 1]);
    // Defaults that for_each_panel_row overwrites in the two kinds of row that carry a transfer.
    row.transfer_given_index = NOT_APPLICABLE;
    row.transfer_received_index = NOT_APPLICABLE;
    if (t == 0) row.initial_value = initial_value_at(people.storage, people.model, p);
    return row;
}

} // namespace

void for_each_panel_row(const RunPeople& people, const std::function<void(const PanelRow&)>& row) {
    // The size of gen1 drives both loops, so gen2, transfer_idx and simulated_transfer_careers
    // must be at least as long.
    const int n = static_cast<int>(people.gen1.size());
    for (int i = 0; i < n; ++i) {
        const PersonRecord& p = people.gen1[i];
        const PanelRow person = person_fields(people, p, 1, i, NOT_APPLICABLE);
        for (int t = 0; t < AGE; ++t) {
            // A negative career means the school period at younger ages, so the age test is needed
            // to keep those rows.
            if (t >= RETIRE_AGE && p.career[t] < 0) continue; // not alive in this retirement period
            if (t != VIVOS_AGE) {
                row(period_row(people, p, person, t, p.career[t]));
                continue;
            }
            // The record's career of this period was replaced after the transfer. The row is built
            // on the simulated one, so that shock and cash match the life lived, and the re-read
            // career goes into its own field.
            PanelRow at_transfer = period_row(people, p, person, t, people.simulated_transfer_careers[i]);
            at_transfer.career_at_transfer = p.career[t];
            at_transfer.transfer_given_index = people.transfer_idx[i];
            at_transfer.transfer_given = capital_level(people.transfer_idx[i]);
            row(at_transfer);
        }
    }
    for (int i = 0; i < n; ++i) {
        const PersonRecord& child = people.gen2[i];
        // With 1000 parents, the child of person 7 is person 1007 with parent 7.
        const PanelRow person = person_fields(people, child, 2, n + i, i);
        for (int t = 0; t < RETIRE_AGE; ++t) {
            PanelRow lived = period_row(people, child, person, t, child.career[t]);
            if (t == 0) {
                lived.transfer_received_index = people.transfer_idx[i];
                lived.transfer_received = capital_level(people.transfer_idx[i]);
            }
            row(lived);
        }
    }
}

std::vector<PanelRow> panel_rows(const RunPeople& people) {
    std::vector<PanelRow> rows;
    // An upper bound, as retirement periods not lived are skipped.
    rows.reserve(people.gen1.size() * AGE + people.gen2.size() * RETIRE_AGE);
    for_each_panel_row(people, [&rows](const PanelRow& row) { rows.push_back(row); });
    return rows;
}
