// One option at one capital level: its expected value over the seven income
// shocks and, per shock, the saving (and at age 50 the transfer) found by the
// stage's search. The working-age and parental-transfer stages solve the
// options of a capital level with the same routine and differ only in the
// search they hand it.
#pragma once

#include "model/storage.h"
#include "solver/career_budgets.h"
#include "solver/payoffs.h"

// What a search returns for one cash amount.
struct SavingChoice {
    double value;
    int next_capital; // NO_CHOICE when nothing is affordable
    int transfer;     // NO_CHOICE when nothing is affordable or no transfer is chosen
};

struct CareerOption {
    double value;
    int next_capital[SHOCK];
    int transfer[SHOCK];
};
// A business at negative capital: value NO_BUSINESS_VALUE, every choice 0.
inline CareerOption closed_business() { return {NO_BUSINESS_VALUE, {}, {}}; }

// search(cash, found) fills found[s] for the seven shocks; then the shock expectation.
template <typename Search>
CareerOption option_over_shocks(const double cash[SHOCK], const double prob[SHOCK], Search&& search) {
    SavingChoice found[SHOCK];
    search(cash, found);
    CareerOption option{};
    double best[SHOCK];
    for (int s = 0; s < SHOCK; ++s) {
        best[s] = found[s].value;
        option.next_capital[s] = found[s].next_capital;
        option.transfer[s] = found[s].transfer;
    }
    option.value = shock_expectation(best, prob);
    return option;
}

// The career whose continuation an option slot saves into.
inline int career_of_slot(int slot) {
    return slot == FIRST_SLOT ? WORKER : slot == NON_INCORP_SLOT ? NON_INCORP : INCORP;
}

// The four option slots of a working-age capital level k; search(cash, slot, found)
// saves out of the seven cash amounts of that slot.
template <typename Search>
void working_options(const Model& m, const CellIncomes& incomes, int k, double r, Search&& search,
                     CareerOption slots[OPTION_SLOTS]) {
    const ShockProcesses& sp = m.sp;
    const auto in_slot = [&search](int slot) {
        return [&search, slot](const double cash[SHOCK], SavingChoice found[SHOCK]) { search(cash, slot, found); };
    };
    double cash[SHOCK];
    worker_budgets(incomes, k, r, cash);
    slots[FIRST_SLOT] = option_over_shocks(cash, sp.w_shock_prob, in_slot(FIRST_SLOT));
    for (int slot = NON_INCORP_SLOT; slot < OPTION_SLOTS; ++slot) slots[slot] = closed_business();
    if (!business_open(k)) return;
    const BusinessBudgets b = business_budgets(m, incomes, k, r);
    slots[NON_INCORP_SLOT] = option_over_shocks(b.non_incorp, sp.n_shock_prob, in_slot(NON_INCORP_SLOT));
    slots[INCORP_ENTERED_SLOT] = option_over_shocks(b.incorp_entering, sp.i_shock_prob, in_slot(INCORP_ENTERED_SLOT));
    slots[INCORP_CONTINUED_SLOT] =
        option_over_shocks(b.incorp_continuing, sp.i_shock_prob, in_slot(INCORP_CONTINUED_SLOT));
}

// Values and next capital of the slots into a stored state; the transfers, where there are any, apart.
inline void store_options(const CareerOption slots[OPTION_SLOTS], StateOptions& state) {
    for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
        state.value[slot] = slots[slot].value;
        for (int s = 0; s < SHOCK; ++s) state.next_capital[slot][s] = static_cast<CapitalIndex>(slots[slot].next_capital[s]);
    }
}
inline void store_transfers(const CareerOption slots[OPTION_SLOTS], TransferOptions& state) {
    for (int slot = 0; slot < OPTION_SLOTS; ++slot)
        for (int s = 0; s < SHOCK; ++s) state.transfer[slot][s] = static_cast<CapitalIndex>(slots[slot].transfer[s]);
}
