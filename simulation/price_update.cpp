#include "simulation/price_update.h"

#include <cmath>

#include "model/constants.h"

Prices update_prices(const Aggregates& a) {
    const double capital = a.agg_capital;
    const double labour = a.agg_labour;
    const double productivity = static_cast<double>(PROD_A);
    const double labour_share = static_cast<double>(1.0f - PROD_ALPHA);
    const double capital_share = static_cast<double>(PROD_ALPHA);
    const double capital_factor = static_cast<double>(PROD_A * PROD_ALPHA);

    Prices next;
    next.tax_rate = a.agg_subsidy / a.agg_gross_earnings;
    const double marginal_labour = ((1.0 - next.tax_rate) * productivity) * labour_share;
    next.wage = std::pow(capital / labour, capital_share) * marginal_labour;
    next.interest_rate = std::pow(labour / capital, labour_share) * capital_factor;
    return next;
}

void write_price_line(std::ostream& out, const Prices& updated) {
    out << "W2 = " << updated.wage << ", R2 = " << updated.interest_rate << ", TAX2 = " << updated.tax_rate << std::endl;
}
