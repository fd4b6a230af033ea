// The three prices of the equilibrium loop: the wage, the interest rate and the
// tax rate on wage earnings. One record holds the prices in force during an
// iteration and also their update from its aggregates (the report's W2, R2,
// TAX2). The solver stages read the wage and the interest rate only.
#pragma once

struct Prices {
    double wage;
    double interest_rate;
    double tax_rate;
};
