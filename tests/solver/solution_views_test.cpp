// The decision rules that turn stored options into the value, choice and next
// capital of a full state.
#include "solver/solution_views.h"

#include <gtest/gtest.h>

namespace {

TEST(SchoolChoice, TiesGoToTheSchoolAndBetweenSchoolsToElite) {
    struct Case {
        const char* label;
        // tc and te are added to the values of college and elite before the three are compared;
        // staying home gets no such term.
        double no_college, college, elite, tc, te;
        int edu;
        double value;
        int next;
    };
    // The next capitals 11 and 22 are arbitrary but distinct, so a right value paired with the
    // wrong school's capital fails. INFEASIBLE_VALUE is an ordinary number in this comparison:
    // -9999 beats -20000, and college is chosen with its 11.
    const Case cases[] = {
        {"staying home strictly best", 5, 4, 4, 0, 0, NO_COLLEGE, 5, NO_CHOICE},
        {"college ties staying home", 5, 5, 4, 0, 0, COLLEGE, 5, 11},
        {"elite ties staying home", 5, 4, 5, 0, 0, ELITE, 5, 22},
        {"the schools tie", 4, 5, 5, 0, 0, ELITE, 5, 22},
        {"college strictly best", 4, 6, 5, 0, 0, COLLEGE, 6, 11},
        {"taste tips college over elite", 4, 5, 5, 0.1, 0, COLLEGE, 0.1 + 5.0, 11},
        {"a barred school at -9999 still wins over a lower home value", -20000, INFEASIBLE_VALUE, -30000, 0, 0,
         COLLEGE, INFEASIBLE_VALUE, 11},
    };
    for (const Case& c : cases) {
        const SchoolChoice got = school_choice(c.no_college, SchoolOptions{c.college, c.elite, 11, 22}, c.tc, c.te);
        EXPECT_EQ(got.edu, c.edu) << c.label;
        EXPECT_EQ(got.value, c.value) << c.label;
        EXPECT_EQ(got.next_capital, c.next) << c.label;
    }
}

StateOptions options(double first, double non_incorp, double entered, double continued) {
    StateOptions o{};
    const double values[OPTION_SLOTS] = {first, non_incorp, entered, continued};
    for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
        o.value[slot] = values[slot];
        // Each slot and shock gets its own number, slot 2 with shock 3 holding 23, so a row taken
        // from the wrong slot shows up.
        for (int s = 0; s < SHOCK; ++s) o.next_capital[slot][s] = static_cast<CapitalIndex>(10 * slot + s);
    }
    return o;
}

TEST(StateChoice, TheFlagOrTheBusinessCarriedInPicksTheIncorpSlot) {
    // The worker's 1 lies between INCORP entered at 0.5 and INCORP continued at 2. The winner
    // therefore reveals which INCORP slot was read: reading the continued slot for an entrant
    // would turn WORKER into INCORP.
    const StateOptions o = options(1, 0, 0.5, 2);
    struct Case {
        const char* label;
        StateChoice got;
        int career, slot;
    };
    const Case cases[] = {
        {"entrant: the worker beats INCORP with the entry cost", working_choice(o, 0, 0, 0), WORKER, FIRST_SLOT},
        {"incorporated before: INCORP without the entry cost", working_choice(o, 1, 0, 0), INCORP,
         INCORP_CONTINUED_SLOT},
        {"no business carried in: the pension only", retirement_choice(o, 0, 0, 0), RETIRE, FIRST_SLOT},
        {"NON_INCORP carried in: INCORP would pay the entry cost", retirement_choice(o, NON_INCORP, 0, 0), RETIRE,
         FIRST_SLOT},
        {"INCORP carried in: continues without the entry cost", retirement_choice(o, INCORP, 0, 0), INCORP,
         INCORP_CONTINUED_SLOT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.career, c.career) << c.label;
        EXPECT_EQ(c.got.slot, c.slot) << c.label;
        // Holds exactly because both taste arguments are zero in every case; with tastes the value
        // would differ from the stored one.
        EXPECT_EQ(c.got.value, o.value[c.slot]) << c.label;
        // A choice carries the whole row of next capitals of its slot, one per income shock.
        EXPECT_EQ(c.got.next_capital, o.next_capital[c.slot]) << c.label;
    }
    // A retiree who carried no business in takes the pension even when a business is worth more.
    EXPECT_EQ(retirement_choice(options(-1, 5, 5, 5), 0, 0, 0).career, RETIRE);
}

} // namespace
