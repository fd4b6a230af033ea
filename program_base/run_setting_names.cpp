/*
 * Gives each setting its spelling by testing for one value; every other value gets the second
 * name, so a new enumerator needs its own case.
 */
#include "program_base/run_setting_names.h"

const char* owner_capital_name(OwnerCapital term) {
    return term == OwnerCapital::own_minus_business ? "own-minus-business" : "business-minus-own";
}

const char* equilibrium_method_name(EquilibriumMethod method) {
    return method == EquilibriumMethod::anderson ? "anderson" : "damped";
}

const char* damping_rule_name(DampingRule rule) { return rule == DampingRule::adaptive ? "auto" : "fixed"; }
