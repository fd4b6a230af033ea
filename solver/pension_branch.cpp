// v_P(p,k) = max_{0<=k'<=c_P} [u(c_P - k') + ZETA[p-9]*BETA*v_P(p+1,k')], c_P = pension + (1+r)k (docs/model.md)

#include "solver/pension_branch.h"

#include "solver/payoffs.h"

namespace {

// The pension's values of one period as the column a taste shock does not decide.
DecisionColumns pension_column(const PensionPeriod& period) {
    // The business columns stay unset here, so first_only has to be true before the columns are
    // used.
    DecisionColumns columns;
    for (int k = 0; k < CAP; ++k) columns.first[k] = period.value[k];
    columns.first_only = true;
    return columns;
}

template <typename ScaleForm>
void solve_pension_group_in(const Model& m, const Prices& prices, int group, PensionGroup& out,
                            const ScaleForm& scale) {
    // Inverts pension_group_of: with ABI = 7, group 9 is edu 1 and em 2, since 1 * 7 + 2 = 9.
    const int edu = group / ABI, em = group % ABI;
    const double pension = pension_income(m, m.sp.abi_em_grid[em], edu, prices.wage);
    // Runs backwards because each period's continuation is built from the values just stored for
    // the period after it.
    for (int period = LAST_RETIREMENT_PERIOD; period >= RETIRE_AGE; --period) {
        const bool last = period == LAST_RETIREMENT_PERIOD;
        PreparedContinuation next;
        if (!last)
            build_continuation(pension_column(out.period[period + 1 - RETIRE_AGE]), m.sp,
                               m.retirement_discount[period - RETIRE_AGE], m.utility, m.consumption, next);
        PensionPeriod& now = out.period[period - RETIRE_AGE];
        // One hint serves all capital levels of a period and starts afresh in the next.
        int hint = NO_CHOICE;
        for (int k = 0; k < CAP; ++k) {
            const double cash = retiree_cash_on_hand(k, prices.interest_rate, pension);
            const SavingChoice kept =
                last ? consume_all(cash, m.utility, scale) : search_saving(cash, 0, next, scale, hint);
            now.value[k] = kept.value;
            now.next_capital[k] = kept.next_capital;
        }
    }
    // After the loop period[0] holds the first retirement period. The step into it from working
    // age takes m.discount, not a retirement_discount entry, which belongs to the steps between
    // retirement periods.
    build_continuation(pension_column(out.period[0]), m.sp, m.discount, m.utility, m.consumption,
                       out.worker_into_retirement);
}

} // namespace

void solve_pension_group(const Model& m, const Prices& prices, int group, PensionGroup& out) {
    with_scale_form(m.consumption, [&](const auto& scale) { solve_pension_group_in(m, prices, group, out, scale); });
}
