// Evaluations of the objective, each logged before it is used: the free
// parameters set (the optimizer's double rounded to a float parameter's float
// exactly once), the model solved with the estimation's fixed seed offset
// (common random numbers), the objective formed or the penalty given. An
// evaluation the log already holds (same phase, sequence and parameter bits) is
// replayed from it without running the model, so a resumed estimation asks the
// optimizer's same questions and gets the same answers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "estimation/estimation_file.h"
#include "estimation/evaluation_log.h"
#include "estimation/evaluation_record.h"
#include "estimation/objective.h"
#include "program_base/model_evaluation.h"

// The estimation cannot go on (status 1).
struct EstimationFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// An evaluation that must come from the log (a phase run elsewhere) is not there.
struct NotLogged : EstimationFailure {
    using EstimationFailure::EstimationFailure;
};

class Evaluator {
public:
    // log may be null (no log: nothing replayed or kept). after_each: called with
    // every evaluation once it is logged (progress lines, a planted stop).
    Evaluator(const EstimationSettings& settings, ModelEvaluation model, EvaluationLog* log,
              std::function<void(const EvaluationRecord&)> after_each);

    void set_weights(const Weights& weights) { weights_ = weights; }
    const Weights& weights() const { return weights_; }

    // The evaluation at point (one value per free parameter) in phase, number
    // sequence there; seed_shift is added to the seed offset (the covariance runs).
    // With start_from_previous the run starts from near: the prices of the
    // evaluation it lies near (a Sobol point: the start's; a Jacobian point: the
    // estimate's), so that such points do not depend on each other; without near,
    // from those of the latest settled evaluation of its phase (a local search,
    // the covariance runs), the start's before the phase has one.
    EvaluationRecord evaluate(const std::string& phase, int sequence, const std::vector<double>& point,
                              int seed_shift = 0, const EvaluationRecord* near = nullptr);

    // The parameters of the base set with the free ones at their values `used`.
    Parameters parameters_at(const std::vector<double>& used) const;
    // Each free parameter's own value at point.
    std::vector<double> own_values(const std::vector<double>& point) const;

    int evaluations() const { return evaluations_; }

    // Phases whose evaluations must all come from the log: one that is missing throws NotLogged.
    void set_logged_only(std::function<bool(const std::string& phase)> logged_only) {
        logged_only_ = std::move(logged_only);
    }

private:
    const EstimationSettings& settings_;
    ModelEvaluation model_;
    EvaluationLog* log_;
    std::function<void(const EvaluationRecord&)> after_each_;
    std::function<bool(const std::string&)> logged_only_;
    Weights weights_;
    // With start_from_previous: where the latest settled evaluation of each phase settled.
    std::map<std::string, Prices> settled_in_phase_;
    int evaluations_ = 0;
};

// Why an evaluation that is not a fit got the penalty: how the loop ended, or which
// targeted moment is not finite.
std::string penalty_reason(const EstimationSettings& settings, const EvaluationRecord& r);
