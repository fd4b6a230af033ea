// Every fast kernel against its plain reference (kernel_references.h), bit for
// bit, at every tested risk aversion, on a few fixtures: one table of kernels.
// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "solver/decision_expectation.h"
#include "solver/search/candidate_screening.h"
#include "solver/search/capital_search.h"
#include "solver/search/form_window.h"
#include "solver/search/inverse_root_window.h"
#include "solver/search/joint_search.h"
#include "solver/search/slope_bounds.h"
#include "solver/solution_views.h"
#include "tests/solver/reference/kernel_references.h"
#include "tests/solver/search/kernel_checks.h"
#include "tests/solver/search/search_inputs.h"

namespace {

// Builds four sets of search inputs for a utility and passes each to the checks in one table,
// where a check runs a fast kernel and its literal counterpart on the same input and compares the
// results. The fixtures are rebuilt per utility because their continuation values depend on it.
// Checks share no state: each prepares its own tables from the fixture, so rows can be added or
// reordered freely. Agreement means identical bits, except that slope bounds get a one-sided
// tolerance off concave curves and two NaN expectations count as equal. The first check that fails
// ends the whole run.
struct Fixture {
    std::string label;
    std::vector<double> ev, cv; // continuation, and child values by transfer index
    std::vector<double> cash;
    bool concave = false; // every finite entry on a concave curve: the slope bounds are the steepest rises
};

std::vector<double> scaled(std::vector<double> v, double factor) {
    for (double& x : v) x = x * factor;
    return v;
}
// Thins a list by keeping entries 0, step, 2*step and so on, so the first entry survives. The step
// must be positive: zero would never advance.
std::vector<double> every(const std::vector<double>& v, std::size_t step) {
    std::vector<double> out;
    for (std::size_t i = 0; i < v.size(); i += step) out.push_back(v[i]);
    return out;
}

// The solved curves and the near ties are computed from u, so a fixture built for one utility must
// not be reused with another.
std::vector<Fixture> fixtures(const CrraUtility& u) {
    std::vector<Fixture> all;
    const std::vector<double> solved = solved_continuation(25000.0, 0.217, 3, DEFAULT_DISCOUNT, u);
    const std::vector<double> child = scaled(solved_continuation(20000.0, 0.217, 4, 1.0, u), 0.006000000052154064);
    all.push_back({"solved", solved, child, every(stage_cash(25000.0, 0.217), 3)});

    // Never-winning entries in whole blocks and alone, debts at the sentinels, awkward cash.
    Fixture holes{"holes and sentinels", solved, child, every(stage_cash(60000.0, 0.217), 5)};
    // NaN goes to 1, 6, 11 and so on, isolated entries that lose every strict comparison. The next
    // loop then fills 20 to 23 with minus infinity, overwriting the NaN at 21, so four neighbours
    // in a row cannot win.
    for (int j = 1; j < CAP; j += 5) holes.ev[j] = NAN;
    for (int j = 20; j < 24; ++j) holes.ev[j] = -INFINITY;
    holes.ev[0] = INFEASIBLE_VALUE, holes.ev[2] = NO_BUSINESS_VALUE;
    // Transfer index 6 is a transfer of 0, by (0 + 60000) / 10000, and index 8 is 20000. The joint
    // search therefore meets a losing entry at its very first transfer and another two steps
    // later.
    holes.cv[6] = -INFINITY, holes.cv[8] = NAN;
    for (double c : awkward_cash()) holes.cash.push_back(c);
    all.push_back(holes);

    // Values that nearly offset the utility of every candidate at one cash.
    const double q = 234567.5;
    Fixture ties{"near ties", std::vector<double>(CAP), std::vector<double>(CAP, 0.0), {q, q - 0.5, q + 10000.0}};
    for (int j = 0; j < CAP; ++j) {
        const double c = q - capital_level(j);
        // At cash q the utility cancels, leaving about -3.5 plus 0, 1e-13 or 2e-13, so rounding
        // and the first-wins rule decide the choice. Candidates that leave no consumption get NaN,
        // such as capital 240000, where c is -5432.5. The other two cash values shift consumption,
        // so the cancellation no longer holds exactly.
        ties.ev[j] = c > 0 ? (-3.5 - crra_utility(c, u)) + 1e-13 * (j % 3) : NAN;
    }
    all.push_back(ties);

    Fixture concave{"concave", std::vector<double>(CAP), std::vector<double>(CAP), every(stage_cash(40000.0, 0.217), 4)};
    for (int j = 0; j < CAP; ++j) {
        // The peak is at index 40, and the steps after it fall by 1e-6, 3e-6, 5e-6 and so on. With
        // slopes that only decrease, the steepest rise from an entry is the one to its neighbour,
        // which is why slope_bounds can demand exact equality here.
        concave.ev[j] = 3.0 - 1e-6 * (j - 40.0) * (j - 40.0);
        concave.cv[j] = 0.5 - 1e-7 * (j - 20.0) * (j - 20.0);
    }
    concave.concave = true;
    all.push_back(concave);
    return all;
}

#if HOUSEHOLD_HAS_AVX2_PATH
// The target attribute lets the AVX2 lane code be inlined here, while the calling check is
// compiled without it. Call this only after kernel_path_available has confirmed the path, or the
// processor may meet instructions it lacks.
__attribute__((target("avx2"))) int default_window(const ScreenRun& run, int hint, CandidateSet& chosen) {
    return screen_avx2_inverse_root_window(run, hint, chosen);
}
// One instance per utility form, called from the generic lambda in register_windows. It needs the
// same availability check as default_window.
template <class Form>
__attribute__((target("avx2"))) FormWindow form_window_as(const ScreenRun& run, int hint, double floor) {
    return form_window<Form>(run.cash, run.amount, run.bound, run.value, run.count, run.slack, run.rise_after,
                             run.fall_before, hint, floor, *run.utility);
}
#endif

// Start 0 admits only non-negative capital, while CAP_MIN also admits the debt levels and so the
// sentinels stored there.
void capital_search_each_path(const CrraUtility& u, const Fixture& f) {
    for (double cash : f.cash)
        for (int start : {0, static_cast<int>(CAP_MIN)}) expect_capital_search_literal(cash, start, f.ev, u, f.label);
}

// As a stage calls it: the shocks of a capital level at once, each hinted by the literal choice one level below.
void capital_searches_in_batches(const CrraUtility& u, const Fixture& f) {
    const int n = static_cast<int>(f.cash.size());
    std::vector<int> hint(n, NO_CHOICE);
    // Hints come from the literal search, not from the kernel's earlier results, so one wrong
    // answer cannot disturb later batches. The first SHOCK entries have no predecessor and keep
    // NO_CHOICE.
    for (int i = SHOCK; i < n; ++i) hint[i] = literal_capital_search(f.cash[i - SHOCK], 0, f.ev.data(), u).choice;
    for (KernelPath path : available_paths()) {
        PreparedContinuation p;
        prepare_continuation_on(path, f.ev.data(), u, p);
        std::vector<SearchResult> found(n);
        // The last batch may be short: with 16 cash values and batches of 7, the sizes are 7, 7
        // and 2.
        for (int i = 0; i < n; i += SHOCK)
            capital_searches_on(path, &f.cash[i], std::min(SHOCK, n - i), 0, p, &hint[i], &found[i]);
        for (int i = 0; i < n; ++i) {
            const SearchResult want = literal_capital_search(f.cash[i], 0, f.ev.data(), u);
            EXPECT_TRUE(same_bits(found[i].value, want.value) && found[i].choice == want.choice)
                << path_name(path) << ", hint " << hint[i] << ", " << describe_cash(f.cash[i]);
        }
    }
}

// The stages' own entry: the path chosen once, as prepare_continuation decides it.
void capital_search_as_the_stages_call_it(const CrraUtility& u, const Fixture& f) {
    PreparedContinuation p;
    prepare_continuation(f.ev.data(), u, p);
    for (double cash : f.cash) {
        const SearchResult want = literal_capital_search(cash, 0, f.ev.data(), u);
        // The hint is the right answer itself, the most favourable case, and the result must still
        // match in value and choice.
        const SearchResult got = capital_search(cash, 0, p, want.choice);
        EXPECT_TRUE(same_bits(got.value, want.value) && got.choice == want.choice) << describe_cash(cash);
    }
}

// Takes every fourth cash value, since the literal search scans pairs of capital and transfer and
// its cost grows with the square of the grid.
void joint_search_each_path(const CrraUtility& u, const Fixture& f) {
    for (double cash : every(f.cash, 4)) expect_joint_search_literal(cash, f.ev, f.cv.data(), u, f.label);
}

void slope_bounds(const CrraUtility&, const Fixture& f) {
    SlopeValues v;
    std::vector<double> x(CAP);
    // Entries that cannot win, and the padding from CAP up to SLOPE_ROOM, become minus infinity,
    // so no rise leads to them. The j < CAP test must come first, because f.ev has only CAP
    // entries.
    for (int j = 0; j < SLOPE_ROOM; ++j) v.x[j] = j < CAP && may_win(f.ev[j]) ? f.ev[j] : -INFINITY;
    for (int j = 0; j < CAP; ++j) x[j] = v.x[j];
    double rise[CAP];
    steepest_rises(v, rise);
    const double error = rise_rounding_error(largest_entry(x));
    for (int j = 0; j < CAP; ++j) {
        const double want = may_win(x[j]) ? literal_steepest_rise(x, j) : -INFINITY;
        // An entry that cannot win, or has no rise after it, must give minus infinity exactly.
        // Elsewhere the kernel may return a looser, larger bound, but may fall below the literal
        // rise by no more than twice the rounding error; a smaller bound could rule out a winning
        // candidate.
        if (f.concave || want == -INFINITY) {
            EXPECT_TRUE(same_bits(rise[j], want)) << "index " << j << ": " << rise[j] << ", literal " << want;
        } else {
            EXPECT_GE(rise[j], want - 2.0 * error) << "index " << j;
        }
    }
}

// Where a register window closes, its chosen set and screened count are the general screen's.
void register_windows(const CrraUtility& u, const Fixture& f) {
#if HOUSEHOLD_HAS_AVX2_PATH
    if (!kernel_path_available(KernelPath::avx2)) return;
    PreparedContinuation p;
    prepare_continuation_on(KernelPath::avx2, f.ev.data(), u, p);
    const bool inverse_root = p.utility.form == UtilityForm::inverse_root;
    for (double cash : f.cash)
        for (int first : {0, static_cast<int>(ZERO_CAPITAL_INDEX)}) {
            ScreenRun run;
            // Skips inputs for which no run exists to screen: a continuation marked literal only,
            // a utility with flat tables, or a cash value for which make_run declines.
            if (p.literal_only || p.utility.flat_tables || !make_run(cash, first, p, run)) continue;
            // Hints run from one before the run to one past its end index, so a run of 10 is tried
            // with -1 to 11 and out-of-range hints are covered.
            for (int hint = -1; hint < run.count + 2; ++hint) {
                CandidateSet fast, general;
                int screened;
                if (inverse_root) {
                    screened = default_window(run, hint, fast);
                } else {
                    const FormWindow w = visit_form(p.utility, [&](auto form) {
                        // The floor must equal the one given to screen_candidates below, or the
                        // two chosen sets could differ for a reason unrelated to the window.
                        return form_window_as<decltype(form)>(run, hint, INFEASIBLE_VALUE);
                    });
                    screened = w.screened, fast = w.chosen;
                }
                // Zero means the window did not close, so it offers no set to compare.
                if (screened == 0) continue;
                const int want = inverse_root ? screen_inverse_root_candidates(run, hint, general)
                                              : screen_candidates(run, hint, INFEASIBLE_VALUE, general);
                EXPECT_EQ(screened, want) << describe_cash(cash) << ", first " << first << ", hint " << hint;
                EXPECT_TRUE(fast.word[0] == general.word[0] && fast.word[1] == general.word[1])
                    << describe_cash(cash) << ", first " << first << ", hint " << hint;
            }
        }
#else
    (void)u, (void)f;
#endif
}

// The exact utilities of every candidate of the fixture's searches.
void exact_utilities(const CrraUtility& u, const Fixture& f) {
    const SearchUtility su = search_utility(u);
    SearchCounts counts;
    Counted counter{counts};
    for (double cash : f.cash)
        for (int j = 0; j < CAP; ++j) {
            // Consumption is zero or negative where capital reaches or exceeds cash, so agreement
            // is also required outside the utility's normal domain.
            const double c = cash - capital_level(j);
            EXPECT_TRUE(same_bits(exact_utility(c, su), crra_utility(c, u))) << describe_cash(c);
            if (su.form == UtilityForm::inverse_root) {
                EXPECT_TRUE(same_bits(InverseRootUtility{}(c, counter), crra_utility(c, u))) << describe_cash(c);
            }
        }
}

// States whose options are the fixture's values, with ties between the worker
// and each business and between the businesses where a taste value is 0.
void decision_expectations(const CrraUtility&, const Fixture& f) {
    StateOptions states[CAP];
    for (int k = 0; k < CAP; ++k) {
        StateOptions& s = states[k];
        s.value[FIRST_SLOT] = f.ev[k];
        // NON_INCORP equals the first option at multiples of 3 and entered INCORP at multiples of
        // 2, so at k = 6 all three are equal. With tn[2] = 0 and ti[1] = 0 the worker does not win
        // strictly, and the tie goes to NON_INCORP.
        s.value[NON_INCORP_SLOT] = k % 3 == 0 ? f.ev[k] : f.cv[k];
        s.value[INCORP_ENTERED_SLOT] = k % 2 == 0 ? f.ev[k] : f.ev[(k + 1) % CAP];
        s.value[INCORP_CONTINUED_SLOT] = f.cv[(k + 5) % CAP];
    }
    const double tn[SHOCK] = {-0.3, -0.1, 0.0, 0.0, 0.05, 0.1, 0.3};
    const double ti[SHOCK] = {-0.2, 0.0, -0.0, 0.02, 0.1, 0.2, 0.4};
    double pn[SHOCK], pi[SHOCK];
    // The weights need not sum to one: pn runs from 1/3 to 1/9 and totals about 1.33. Most are
    // inexact in binary, so multiplying or summing in another order can show in the bits.
    for (int s = 0; s < SHOCK; ++s) pn[s] = 1.0 / (s + 3), pi[s] = 1.0 / (s + 7);
    for (int choice = 0; choice < 5; ++choice) {
        const bool working = choice < 2, first_only = choice == 2;
        // Choices 0 and 1 are the working flags, 2 is retirement with the first option only, and 3
        // and 4 are retirement with business 1 or 2. For choice 2 the slot is a placeholder, since
        // the literal version never reads it when first_only is set.
        const int incorp_slot = working ? incorp_slot_of_flag(choice) : first_only ? FIRST_SLOT : incorp_slot_of_business(choice - 2);
        const DecisionColumns columns = working ? working_columns(states, choice) : retirement_columns(states, choice - 2);
        double fast[CAP], literal[CAP];
        decision_expectation(columns, tn, ti, pn, pi, DEFAULT_DISCOUNT, fast);
        literal_decision_expectation(states, incorp_slot, first_only, tn, ti, pn, pi, DEFAULT_DISCOUNT, literal);
        // A NaN option can make the whole sum NaN, and the two versions may carry different NaN
        // bits, so being NaN on both sides is enough.
        for (int k = 0; k < CAP; ++k)
            EXPECT_TRUE(same_bits(fast[k], literal[k]) || (std::isnan(fast[k]) && std::isnan(literal[k])))
                << "decision " << choice << ", capital " << k << ": " << fast[k] << ", literal " << literal[k];
    }
}

struct KernelRow {
    const char* kernel;
    const char* reference;
    // One signature for all rows, which is why checks that do not use the utility still accept it.
    std::function<void(const CrraUtility&, const Fixture&)> check;
};

const KernelRow KERNELS[] = {
    {"capital_search, each path, every hint", "literal_capital_search", capital_search_each_path},
    {"capital_searches, each path, in batches", "literal_capital_search", capital_searches_in_batches},
    {"capital_search, the stages' path", "literal_capital_search", capital_search_as_the_stages_call_it},
    {"joint_search, each path", "literal_joint_search", joint_search_each_path},
    {"steepest_rises", "literal_steepest_rise", slope_bounds},
    {"the register windows", "the general screen", register_windows},
    {"exact_utility and the root shortcut", "crra_utility", exact_utilities},
    {"decision_expectation", "literal_decision_expectation", decision_expectations},
};

// [exact:screen] [exact:slope-bounds] [exact:register-window] [exact:form-window]
TEST(KernelReferences, EveryKernelMatchesItsReference) {
    for (const CrraUtility& utility : tested_utilities())
        for (const Fixture& fixture : fixtures(utility))
            for (const KernelRow& row : KERNELS) {
                SCOPED_TRACE(testing::Message() << row.kernel << " against " << row.reference << ", "
                                                << describe_utility(utility) << ", " << fixture.label);
                row.check(utility, fixture);
                // EXPECT failures do not stop a check, so a failing row reports all its mismatches
                // before this return skips the remaining rows, fixtures and utilities.
                if (HasFailure()) return;
            }
}

} // namespace
