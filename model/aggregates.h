// The four aggregates of one simulated first generation, from which the
// equilibrium loop's prices are updated, and what that simulation hands the loop.
#pragma once

struct Aggregates {
    double agg_capital = 0.0;        // K
    double agg_labour = 0.0;         // L, efficiency units of the workers
    double agg_gross_earnings = 0.0; // G, before the labour tax
    double agg_subsidy = 0.0;        // S, public share of COLLEGE costs
};

struct Gen1Result {
    Aggregates aggregates;
    long no_choice_fallbacks = 0; // next-capital entries of -1 replaced by index 0
};
