// One simulated period of a person: the policy entries read at the person's
// state, and the step that turns the chosen option into income, business
// state and next capital. Both generations take their periods through here.
#pragma once

#include "model/person_record.h"
#include "model/model.h"
#include "model/storage.h"
#include "solver/solution_views.h"

// The solution read at a person's state (iteration slot 0): the choice of the
// schooling period (own capital cap_idx[0], family fam_cap_idx), and of working
// period t with incorporation flag x or retirement period t entered with business type bus.
SchoolChoice school_choice_of(const ModelStorage& storage, const Model& model, const PersonRecord& person);
StateChoice working_choice_of(const ModelStorage& storage, const Model& model, const PersonRecord& person, int t,
                              int x);
StateChoice retirement_choice_of(const ModelStorage& storage, const Model& model, const PersonRecord& person,
                                 int t, int bus);
// The schooling value of the state the person starts life in.
double initial_value_at(const ModelStorage& storage, const Model& model, const PersonRecord& person);

struct PeriodOutcome {
    int career;              // -1 for the school period
    double income;
    int bus_type;            // handed to period t + 1
    double business_capital; // kb put into a business, 0 otherwise
    int next_cap_idx;        // never NO_CHOICE
    bool no_choice;          // the policy held NO_CHOICE and index 0 was used instead
};

struct BusinessIncome {
    double income;           // output plus undepreciated capital, less the entry cost, less (1 + r)*kb
    double business_capital; // kb
};
BusinessIncome business_net_income(const Model& model, int career, double own_ability, double a_em, int edu, int t,
                                   double shock, double r, int capital_idx, bool pays_entry);

// What a business period of the career reads of the person: the owner's ability
// of that kind and the period's shock of that kind, as grid values.
struct BusinessDraws {
    double own_ability;
    double shock;
};
BusinessDraws business_draws(const Model& model, const PersonRecord& person, int t, int career);

// Whether an INCORP period pays the entry cost, given the business history it
// enters with: always but after an incorporated period (flag x = 1 in the working
// ages, business type INCORP in retirement), so always in period 0.
bool pays_entry_cost(int t, int business_in);

// A capital entry to carry on with: NO_CHOICE (nothing affordable) becomes the lowest index 0.
int usable_capital_index(int entry);

// The school period (t = 0) of a COLLEGE or ELITE student: career -1, no income,
// cap_idx[1] from the schooling policy.
PeriodOutcome take_school_period(PersonRecord& student, int next_capital);

// Working period t with incorporation flag x; writes career, income, bus_type
// and cap_idx[t + 1]. retirement_follows marks period 8 of a life that goes on
// into retirement, whose bus_type takes the retirement encoding (1 NON_INCORP, 2 INCORP).
PeriodOutcome take_working_period(PersonRecord& person, int t, int x, const StateChoice& choice,
                                  const Model& model, double wage, double r, bool retirement_follows);

// Whether the person lives through retirement period t (ZETA against the survival draw, in single precision).
bool survives(const Model& model, const PersonRecord& person, int t);

// Retirement period t entered with business type bus; writes as the working step does.
PeriodOutcome take_retirement_period(PersonRecord& person, int t, int bus, const StateChoice& choice,
                                     const Model& model, double wage, double r);

// The steps above with their policies read from the solved arrays.
// Period 0: the education choice, then the school period of a student or the
// first working period (x = 0) of a NO_COLLEGE person.
PeriodOutcome live_first_period(PersonRecord& person, const ModelStorage& storage, const Model& model,
                                double wage, double r);
// Working period t = 1..8 with x = bus_type[t - 1].
PeriodOutcome live_working_period(PersonRecord& person, int t, const ModelStorage& storage, const Model& model,
                                  double wage, double r, bool retirement_follows);
// Retirement period t = 9..16 of a person who survives it, with the business type bus_type[t - 1].
PeriodOutcome live_retirement_period(PersonRecord& person, int t, const ModelStorage& storage, const Model& model,
                                     double wage, double r);
