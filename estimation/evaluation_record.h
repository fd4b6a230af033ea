// One evaluation of the objective as the log keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/moment_record.h"
#include "model/prices.h"

// How an evaluation counts: only a fit may be the estimate or enter the Jacobian.
constexpr const char* FIT = "fit";
constexpr const char* NOT_SETTLED = "not-settled"; // the equilibrium loop did not settle: the penalty
constexpr const char* NOT_FINITE = "not-finite";   // settled, but a targeted moment is not finite: the penalty

struct EvaluationRecord {
    long id = 0;           // 1, 2, ... in the order evaluations were first made
    std::string phase;     // "covariance", "start", "sobol", "local 1", ..., "polish", "covariance at estimate",
                           // "jacobian", "profile"
    int sequence = 0;      // within the phase, from 0
    std::vector<double> requested; // the point asked for, per free parameter
    std::vector<double> used;      // each parameter's own value at it: a float parameter's double rounded once
    int seed_offset = 0;
    std::string status;    // FIT, NOT_SETTLED or NOT_FINITE
    std::string ended;     // how the equilibrium loop ended (moments.csv's `ended`)
    int iterations = 0;
    Prices prices{};       // in force in the last iteration
    std::array<double, MOMENT_COUNT> moments{};
    double objective = 0;  // the penalty when not a fit; NaN where no weights apply (covariance runs)
    double seconds = 0;    // wall time of the model run
    std::vector<std::uint64_t> choices; // the jacobian phase: each person's discrete choices (discrete_choices.h)
    bool replayed = false; // taken from the log of an earlier process

    bool fit() const { return status == FIT; }
};

// The runs at seed offsets 1..n whose moments' covariance is estimated: at the
// start ("covariance") and at the estimate ("covariance at estimate"). They have
// no objective.
inline bool covariance_phase(const std::string& phase) { return phase.rfind("covariance", 0) == 0; }
// The phases whose evaluations keep each person's choices: the Jacobian's, whose two
// points of a derivative are compared person by person.
inline bool keeps_choices(const std::string& phase) { return phase == "jacobian"; }
