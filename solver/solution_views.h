// The stored solution read at a full state: the taste shocks decide between
// the stored options exactly as the solver does, so every value, choice and
// next capital is the one a taste-shock-indexed array would hold.
#pragma once

#include "model/shock_processes.h"
#include "model/storage.h"
#include "solver/decision_expectation.h"
#include "solver/payoffs.h"

struct StateChoice {
    int career;                       // WORKER/RETIRE, NON_INCORP or INCORP
    double value;                     // the option's value with its taste shock
    int slot;                         // the option slot chosen
    const CapitalIndex* next_capital; // SHOCK entries, by the chosen option's income shock
};

// The INCORP slot of a working state with incorporation flag x.
inline int incorp_slot_of_flag(int x) { return x == 1 ? INCORP_CONTINUED_SLOT : INCORP_ENTERED_SLOT; }
// The INCORP slot of a retirement state entered with business type bus (1 or 2).
inline int incorp_slot_of_business(int bus) { return bus == INCORP ? INCORP_CONTINUED_SLOT : INCORP_ENTERED_SLOT; }

// First option against the two businesses (taste values tn, ti), with the tie-breaks of career_decision.
inline StateChoice decide_between(const StateOptions& o, int incorp_slot, double tn, double ti) {
    const CareerChoice c =
        career_decision(o.value[FIRST_SLOT], o.value[NON_INCORP_SLOT], o.value[incorp_slot], tn, ti);
    const int slot = c.career == WORKER ? FIRST_SLOT : c.career == NON_INCORP ? NON_INCORP_SLOT : incorp_slot;
    return {c.career, c.value, slot, o.next_capital[slot]};
}

inline StateChoice working_choice(const StateOptions& o, int x, double tn, double ti) {
    return decide_between(o, incorp_slot_of_flag(x), tn, ti);
}

// A retiree who carried no business in has only the pension.
inline StateChoice retirement_choice(const StateOptions& o, int bus, double tn, double ti) {
    if (bus == 0) return {RETIRE, o.value[FIRST_SLOT], FIRST_SLOT, o.next_capital[FIRST_SLOT]};
    return decide_between(o, incorp_slot_of_business(bus), tn, ti);
}

// The columns a taste shock decides between at a working state with flag x, and
// at a retirement state entered with business type bus: working_choice's and
// retirement_choice's values at every next capital.
inline DecisionColumns working_columns(const StateOptions* states, int x) {
    return decision_columns(states, incorp_slot_of_flag(x));
}
inline DecisionColumns retirement_columns(const StateOptions* states, int bus) {
    return bus == 0 ? first_option_column(states) : decision_columns(states, incorp_slot_of_business(bus));
}

struct SchoolChoice {
    int edu;
    double value;
    int next_capital; // NO_CHOICE for NO_COLLEGE
};

// Ties between not studying and a school go to the school, between the schools to ELITE.
inline SchoolChoice school_choice(double no_college, const SchoolOptions& o, double tc, double te) {
    const double college = tc + o.college;
    const double elite = te + o.elite;
    if (no_college > college && no_college > elite) return {NO_COLLEGE, no_college, NO_CHOICE};
    if (college > elite) return {COLLEGE, college, o.college_next};
    return {ELITE, elite, o.elite_next};
}

// The schooling solution at a full state (ability cell, own and family capital, tastes cc, ce).
inline SchoolChoice school_choice_at(const ModelStorage& st, const ShockProcesses& sp, int iter, int ability, int own,
                                     int family, int cc, int ce) {
    return school_choice(st.no_college_value[no_college_index(iter, ability, own)],
                         st.schooling[schooling_index(iter, ability, own, family)], sp.consump_c_grid[cc],
                         sp.consump_e_grid[ce]);
}
