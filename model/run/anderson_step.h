// The accelerated update of the equilibrium loop: Anderson's mixing of the
// newest iteration with the differences of the ones before it, on the three
// prices, each price difference scaled by its tolerance. docs/model.md gives
// the formulas in the order they are computed.
#pragma once

#include <vector>

#include "model/model.h"
#include "model/prices.h"
#include "model/run/run_record.h"

// A difference column whose part orthogonal to the newer columns is at most
// this fraction of its length is left out (its coefficient is 0).
constexpr double ANDERSON_DROP_TOLERANCE = 1e-8;

// points: accepted iterations, oldest first, at least two. Returns
// xbar + step*(ubar - xbar), where xbar and ubar are the newest prices and update
// minus the differences weighted by the least-squares coefficients of the residuals,
// each scaled by the run's tolerances.
Prices anderson_prices(const std::vector<IterationRecord>& points, double step, const PriceTolerances& tolerances);
