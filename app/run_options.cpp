/*
 * Gives settings their text spellings, where any value but the one tested gets the second
 * spelling, and builds the default subsidy list.
 */
#include "app/run_options.h"

const char* owner_capital_name(OwnerCapital term) {
    return term == OwnerCapital::own_minus_business ? "own-minus-business" : "business-minus-own";
}

const char* equilibrium_method_name(EquilibriumMethod method) {
    return method == EquilibriumMethod::anderson ? "anderson" : "damped";
}

const char* damping_rule_name(DampingRule rule) { return rule == DampingRule::adaptive ? "auto" : "fixed"; }

std::vector<double> default_subsidies() {
    std::vector<double> subsidies;
    // The fifth value would be about 1.1, so the loop stops after four.
    for (double x = 0.7; 1.0 >= x; x = x + 0.1) subsidies.push_back(x);
    return subsidies;
}
