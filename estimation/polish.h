// The end of the search: a pattern search from the best point of the local searches.
// The simulated objective is a step function of the parameters (a moment moves only
// when somebody changes a discrete choice), so a local search can stop on a step with
// lower points close by. The polish looks at the 2P neighbours of its point, each
// parameter moved by +h and -h of its bound's width (clamped to the bounds), moves to
// the lowest neighbour that is a fit and strictly lower (the first such in that order
// wins ties), looks again from there at the same h, and halves h when none is lower,
// down to the resolution; a pass that moved is followed by another from the initial
// step. Where it ends, no neighbour at any of its steps is lower, the resolution's
// among them. At most polish.max_evaluations evaluations.
#pragma once

#include <string>

#include "estimation/evaluator.h"

struct PolishResult {
    bool made = false;      // the settings ask for a polish
    EvaluationRecord best;  // where it ended: the start when no neighbour was ever lower
    int evaluations = 0;    // evaluations made (a point seen before is not evaluated again)
    int moves = 0;
    bool at_minimum = false; // ended because no neighbour at the resolution is lower
    std::string ended;       // how it ended, in words
};

// start: a fit. The evaluations are the phase "polish", numbered from 0; each starts
// from the prices of the point it is a neighbour of.
PolishResult polish(const EstimationSettings& settings, Evaluator& evaluator, const EvaluationRecord& start);
