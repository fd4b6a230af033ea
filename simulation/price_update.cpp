/*
 * Turns simulated aggregates into the next tax rate, wage and interest rate, and prints them. The
 * tax rate is formed first because the wage is net of it.
 */
#include "simulation/price_update.h"

#include <cmath>


// Y = A*K^alpha*L^(1 - alpha): W2 = (1 - TAX2)*A*(1 - alpha)*(K/L)^alpha, R2 = A*alpha*(L/K)^(1 - alpha),
// with 1 - alpha and A*alpha formed in single precision (Model).
Prices update_prices(const Model& m, const Aggregates& a) {
    const double capital = a.agg_capital;
    const double labour = a.agg_labour;
    const double productivity = m.production_level;
    const double labour_share = m.labour_share;
    const double capital_share = m.capital_share;
    const double capital_factor = m.capital_factor;

    Prices next;
    // Gross earnings, capital and labour all serve as divisors here, so each must be nonzero.
    next.tax_rate = a.agg_subsidy / a.agg_gross_earnings;
    const double marginal_labour = ((1.0 - next.tax_rate) * productivity) * labour_share;
    // With K/L = 4 and both shares 0.5, the wage factor is 2 and the interest factor 0.5.
    next.wage = std::pow(capital / labour, capital_share) * marginal_labour;
    next.interest_rate = std::pow(labour / capital, labour_share) * capital_factor;
    return next;
}

void write_price_line(std::ostream& out, const Prices& updated) {
    out << "W2 = " << updated.wage << ", R2 = " << updated.interest_rate << ", TAX2 = " << updated.tax_rate << std::endl;
}
