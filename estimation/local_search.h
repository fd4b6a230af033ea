// One local search with NLopt from a start inside the bounds. The optimizer
// works on the unit cube, each parameter scaled by its bounds
// (x = lower + u*(upper - lower)), so that one step size and one tolerance fit
// parameters of every scale; it is deterministic given the objective values,
// which is what makes a replayed search ask for the same points.
#pragma once

#include <string>
#include <vector>

#include "estimation/evaluator.h"

struct SearchResult {
    std::string phase;
    bool found = false;    // some evaluation was a fit
    EvaluationRecord best; // the first fit with the lowest objective
    int evaluations = 0;
    std::string stopped;   // why NLopt stopped
};

SearchResult local_search(const EstimationSettings& settings, Evaluator& evaluator, const std::string& phase,
                          const std::vector<double>& start);

// NLopt's return code as it is: which criterion stopped the search, never "success": none
// of them says that the search ended at a minimum of a simulated (step) objective, which
// the polish checks. No commas: the text is a field of summary.csv.
std::string stop_text(int nlopt_code);

// Whether candidate improves on best: a fit with a strictly lower objective (the first one wins).
bool improves(const EvaluationRecord& candidate, bool have_best, const EvaluationRecord& best);
