// The re-optimised consumption equivalents of one reform: for each group, the scale
// s of consumption at which the baseline, re-solved at its own prices with u(s*c),
// gives the group the mean value of the reform. Every re-solve serves every group:
// it gives each group its value F(s) and, from the policy evaluation of the
// re-solved policies, the line tangent to F at s (F is the upper envelope of such
// lines, so convex in x = s^(1 - sigma); experiment/consumption_equivalent.h). Hence
// for any group the solved scales bracket its root from both sides:
//
//   above: where any tangent line reaches the target (F lies above its tangents);
//   below: where the chord between the nearest solved scales on either side
//          reaches it (F lies below its chords).
//
// A group whose bracket is wider than the tolerance gets a root-find of its own
// with Boost.Math's bracketing solver (TOMS 748) on F itself, between the nearest
// solved scales on either side, stopped as soon as the bracket the solved scales
// certify is within the tolerance; its re-solves join the others'. A group without
// a solved scale on one side first gets one: where the nearest tangent reaches the
// target (above), or twice that step beyond (below).
#pragma once

#include <functional>
#include <vector>

#include "model/crra_utility.h"

// One re-solve of the baseline as the groups see it: at `scale`, each group's mean
// value and the slope in x of its tangent line there (the slope of the mean parts of
// the re-solved policies), group by group in the order of the targets.
struct RescaledPoint {
    double scale = 1.0;
    std::vector<double> value, slope;
    double seconds = 0.0;
};

// The scales of consumption between which a group's root lies; low == high when a
// re-solve hit it exactly.
struct ScaleBracket {
    double low, high; // NaN when there is none (a value no scale reaches, an empty group)
    bool within_tolerance;
};

// targets: each group's mean value in the reform (NaN for an empty group). pool: the
// baseline first (its own scale, its values and its policies' slopes), then every
// re-solve made so far, which is kept; solve(scale) re-solves (or takes from the log)
// one more. At most most_solves re-solves are added; a group still wider keeps its
// bracket. tolerance: of consumption, relative to the baseline's own scale.
std::vector<ScaleBracket> reoptimised_brackets(const std::vector<double>& targets, std::vector<RescaledPoint>& pool,
                                               double tolerance, const CrraUtility& utility,
                                               const std::function<RescaledPoint(double scale)>& solve,
                                               int most_solves);

// The bracket the solved points certify alone, for one group (used by the above; for tests).
struct SolvedPoint {
    double scale, value, slope; // F(scale) and the slope of its tangent line in x
};
ScaleBracket certified_bracket(const std::vector<SolvedPoint>& points, double target, double tolerance,
                               const CrraUtility& utility);
