// The spellings of a run's settings, the same on the command line, in the input
// files and in the results files: "business-minus-own" or "own-minus-business";
// "damped" or "anderson"; "fixed" or "auto".
#pragma once

#include "model/economic_switches.h"
#include "model/run/run_settings.h"

const char* owner_capital_name(OwnerCapital term);
const char* equilibrium_method_name(EquilibriumMethod method);
const char* damping_rule_name(DampingRule rule);
