/*
 * Turns the simulated aggregates into the next tax rate, wage and interest rate, and prints the
 * three on one line. Labour, capital and gross earnings all serve as divisors, so they are
 * expected to be positive.
 */
#include "simulation/aggregates.h"

#include <cmath>

#include "model/constants.h"

PriceUpdate update_prices(const Aggregates& a) {
    const double capital = a.agg_capital;
    const double labour = a.agg_labour;
    const double productivity = static_cast<double>(PROD_A);
    const double labour_share = static_cast<double>(1.0f - PROD_ALPHA);
    const double capital_share = static_cast<double>(PROD_ALPHA);
    const double capital_factor = static_cast<double>(PROD_A * PROD_ALPHA);

    PriceUpdate next;
    // Comes first because the wage below is scaled by 1 - TAX2.
    next.TAX2 = a.agg_subsidy / a.agg_gross_earnings;
    const double marginal_labour = ((1.0 - next.TAX2) * productivity) * labour_share;
    // More capital per unit of labour raises the wage and lowers the interest rate: at a ratio of
    // 4 and a capital share of 0.5, the power is 2 here and 0.5 in the next line.
    next.W2 = std::pow(capital / labour, capital_share) * marginal_labour;
    next.R2 = std::pow(labour / capital, labour_share) * capital_factor;
    return next;
}

void write_price_line(std::ostream& out, const PriceUpdate& prices) {
    out << "W2 = " << prices.W2 << ", R2 = " << prices.R2 << ", TAX2 = " << prices.TAX2 << std::endl;
}
