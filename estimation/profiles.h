// Profile slices of the objective: each free parameter moved alone to points
// k * spacing of its bound's width from the estimate, k = -K..-1, 1..K (K = points/2,
// points outside the bounds left out), the others at the estimate. A point that is
// one of the Jacobian's (the same values) is taken from it rather than made again.
#pragma once

#include <vector>

#include "estimation/evaluator.h"

struct ProfilePoint {
    int parameter = 0;
    int k = 0;              // the multiple of the spacing; 0 is the estimate itself
    double relative_offset = 0; // k * spacing
    EvaluationRecord record;
};

// Every parameter's points in order of k, the estimate among them at k = 0. The
// evaluations made are the phase "profile", numbered from 0; each starts from the
// estimate's prices.
std::vector<ProfilePoint> profile_slices(const EstimationSettings& settings, Evaluator& evaluator,
                                         const EvaluationRecord& estimate,
                                         const std::vector<EvaluationRecord>& jacobian_points);
