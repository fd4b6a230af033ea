// What one simulated person-period of the first generation adds to capital,
// labour, gross earnings and the college subsidy.
#pragma once

#include "model/aggregates.h"
#include "model/economic_switches.h"
#include "model/person_record.h"
#include "model/model.h"
#include "simulation/person_period_step.h"

// Period t of the person with the outcome of its step:
//   school period  K += a; S += subsidy*(the college cost) for a COLLEGE student
//   worker         K += a; L += efficiency units; G += income/(1 - tax_rate)
//   business       K += (kb - a), or K += (a - kb) with own_minus_business
//   pension        K += a
// with a the person's own capital at the start of t. A period not lived adds nothing
// and is not passed here.
void add_period_contributions(Aggregates& totals, const PersonRecord& person, int t, const PeriodOutcome& outcome,
                              const Model& model, double tax_rate, double subsidy, OwnerCapital owner_capital);
