/*
 * Answers one question, the objective at a point, from the log when the phase and sequence are
 * there and by running the model when they are not. On a miss the point becomes parameters,
 * starting prices are chosen, the model's outcome is classed and turned into an objective, and the
 * record is logged. Both ways then pass through the same last steps, which remember settled prices
 * and call after_each_, so a replay rebuilds the state that later starting prices come from. That
 * state depends on the order of calls, so a resumed run has to ask in the same order.
 */
#include "estimation/evaluator.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "program_base/moment_names.h"

// Holds settings by reference and log by pointer, so both must outlive the evaluator. The weights
// are the targets' diagonal ones until set_weights replaces them.
Evaluator::Evaluator(const EstimationSettings& settings, ModelEvaluation model, EvaluationLog* log,
                     std::function<void(const EvaluationRecord&)> after_each)
    : settings_(settings), model_(std::move(model)), log_(log), after_each_(std::move(after_each)),
      weights_(diagonal_weights(settings.targets)) {}

std::vector<double> Evaluator::own_values(const std::vector<double>& point) const {
    std::vector<double> used;
    for (std::size_t j = 0; j < settings_.free.size(); ++j) {
        const ParameterField& f = *settings_.free[j].field;
        // For a float parameter 0.1 becomes 0.10000000149011612, the value the model really runs
        // at.
        used.push_back(f.type == ElementType::single ? static_cast<double>(static_cast<float>(point[j])) : point[j]);
    }
    return used;
}

Parameters Evaluator::parameters_at(const std::vector<double>& used) const {
    Parameters p = settings_.base;
    for (std::size_t j = 0; j < settings_.free.size(); ++j) settings_.free[j].field->set_element(p, 0, used[j]);
    return p;
}

namespace {

// Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN of the same bits.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

EvaluationRecord Evaluator::evaluate(const std::string& phase, int sequence, const std::vector<double>& point,
                                     int seed_shift, const EvaluationRecord* near) {
    // Replays count too; without a log this count also serves as the record's id.
    ++evaluations_;
    EvaluationRecord r;
    std::optional<EvaluationRecord> logged;
    if (log_ != nullptr) logged = log_->logged(phase, sequence);
    if (logged) {
        if (!same_bits(logged->requested, point))
            throw EstimationFailure("the log's evaluation " + phase + " #" + std::to_string(sequence) +
                                    " was made at other parameters than this run asks for: the log does not "
                                    "continue this estimation");
        // The objective comes back as it was logged and is not formed again with the current
        // weights_.
        r = *logged;
    } else {
        if (logged_only_ && logged_only_(phase))
            throw NotLogged("the log lacks the evaluation " + phase + " #" + std::to_string(sequence) +
                            ", which this run does not make: its phase has not run to its end");
        r.phase = phase;
        r.sequence = sequence;
        r.requested = point;
        r.used = own_values(point);
        Parameters p = parameters_at(r.used);
        p.simulation.seed_offset += seed_shift;
        r.seed_offset = p.simulation.seed_offset;
        const std::string problem = parameters_problem(p);
        if (!problem.empty()) throw EstimationFailure("the parameters of evaluation " + phase + " #" +
                                                      std::to_string(sequence) + " do not hold: " + problem);
        const Prices* start = nullptr;
        Prices previous{};
        // A near that did not settle leaves start null. Falling back to the phase's latest prices
        // here would make the point depend on the order of evaluations.
        if (settings_.start_from_previous && near != nullptr) {
            if (near->ended == "settled") {
                previous = near->prices;
                start = &previous;
            }
        } else if (settings_.start_from_previous) {
            auto found = settled_in_phase_.find(phase);
            if (found == settled_in_phase_.end()) found = settled_in_phase_.find("start");
            if (found != settled_in_phase_.end()) {
                previous = found->second;
                start = &previous;
            }
        }
        const auto began = std::chrono::steady_clock::now();
        ModelOutcome outcome = model_(p, start);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        r.ended = loop_end_name(outcome.ended);
        r.iterations = outcome.iterations;
        r.prices = outcome.prices;
        r.moments = outcome.moments;
        if (keeps_choices(phase)) r.choices = std::move(outcome.choices);
        // The loop's end is tested before the moments, so finite moments of an unsettled run
        // cannot make it a fit.
        if (outcome.ended != LoopEnd::settled) r.status = NOT_SETTLED;
        else if (!targets_finite(settings_.targets, outcome.moments)) r.status = NOT_FINITE;
        else r.status = FIT;
        // Tested before the fit, so a covariance run gets NaN and not the penalty even when it did
        // not settle.
        if (covariance_phase(phase)) r.objective = std::numeric_limits<double>::quiet_NaN();
        else if (!r.fit()) r.objective = settings_.penalty;
        else r.objective = objective_value(residuals(settings_.targets, r.moments), weights_);
        if (log_ != nullptr) log_->add(r);
        else r.id = evaluations_;
    }
    // An unsettled run leaves the phase's earlier prices in place.
    if (r.ended == "settled") settled_in_phase_[phase] = r.prices;
    if (after_each_) after_each_(r);
    return r;
}

// Expects a record that is not a fit. For non-finite moments it names the first such target in the
// order of the settings, even when several are.
std::string penalty_reason(const EstimationSettings& settings, const EvaluationRecord& r) {
    if (r.status == NOT_FINITE) {
        for (const Target& t : settings.targets)
            if (!std::isfinite(r.moments[t.moment]))
                return "the targeted moment " + moment_names()[t.moment] + " is " +
                       (std::isnan(r.moments[t.moment]) ? "not a number" : "infinite");
        return "a targeted moment is not finite";
    }
    if (r.ended == loop_end_name(LoopEnd::cycle)) return "the equilibrium loop ended in a cycle";
    if (r.ended == loop_end_name(LoopEnd::iteration_cap))
        return "the equilibrium loop reached its iteration cap, " + std::to_string(r.iterations) + " iterations";
    if (r.ended == loop_end_name(LoopEnd::not_a_number)) return "a price stopped being a number";
    return "the equilibrium loop ended " + r.ended;
}
