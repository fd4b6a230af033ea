// The consumption-equivalent variation: the uniform change of consumption at
// every date and state of the baseline that gives a person (a group: its mean)
// the expected lifetime value of the reform. With every consumption scaled by s,
// the value of fixed allocations is s^(1 - sigma)*U + u(s)*D + T + C (policy
// evaluation's parts), a line in x = s^(1 - sigma) (log s at sigma = 1):
//
//   V(x) = A*x + B,  A = U + D/(1 - sigma)  (D at sigma = 1)
//
// Allocations held: the line of the baseline's own policies, drawn through the
// baseline's own value, solved for the reform's value: a closed form. Re-optimised:
// the baseline re-solved at each scale is the upper envelope of such lines, one per
// policy, so it is convex in x, and each re-solve's line is tangent to it there
// (experiment/reoptimised_cev.h).
#pragma once

#include "experiment/policy_evaluation.h"
#include "model/crra_utility.h"

// x of a scale, and the scale of an x (NaN where no scale has it).
double line_coordinate(double scale, const CrraUtility& utility);
double scale_at(double x, const CrraUtility& utility);
// A of the parts.
double line_slope(const ValueParts& parts, const CrraUtility& utility);
// The value of the allocations behind parts with every consumption scaled by scale.
double held_value(const ValueParts& parts, double scale, const CrraUtility& utility);

// The scale at which the line through (x(at), value) with the slope of parts takes
// target: `at` itself when target is value (bit for bit), else NaN where the line
// cannot reach it at a positive scale.
double scale_on_line(const ValueParts& parts, double at, double value, double target, const CrraUtility& utility);
