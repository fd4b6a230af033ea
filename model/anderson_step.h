// The accelerated update of the equilibrium loop: Anderson's mixing of the
// newest iteration with the differences of the ones before it, on the three
// prices, each price difference scaled by its tolerance. docs/equilibrium.md
// gives the formulas in the order they are computed.
#pragma once

#include <vector>

#include "model/price_iteration.h"

// A difference column whose part orthogonal to the newer columns is at most
// this fraction of its length is left out (its coefficient is 0).
constexpr double ANDERSON_DROP_TOLERANCE = 1e-8;

// The scaled residual of one iteration: (W2 - wage) / 21, (R2 - interest rate) /
// INTEREST_TOLERANCE, (TAX2 - tax rate) / 0.0001.
struct ScaledResidual {
    double wage, interest_rate, tax_rate;
};
ScaledResidual scaled_residual(const PricePoint& point);

// points: accepted iterations, oldest first, at least two. Returns
// xbar + step*(ubar - xbar), where xbar and ubar are the newest prices and update
// minus the differences weighted by the least-squares coefficients of the residuals.
Prices anderson_prices(const std::vector<PricePoint>& points, double step);
