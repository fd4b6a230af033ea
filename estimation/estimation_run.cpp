/*
 * Carries the estimation from weights to standard errors by asking the Evaluator for numbered
 * evaluations, phase by phase. The weights are settled first, then come the start point, the local
 * searches, the polish and the runs around the estimate, each phase working from records of those
 * before it. Two kinds of state run through it: the weights held by the evaluator, which optimal
 * weighting replaces once at the beginning, and the covariance Sigma in the result, which may be
 * replaced once at the estimate. Failures that leave no estimate are thrown, while those that only
 * cost standard errors or the J statistic are kept as text in the result.
 */
#include "estimation/estimation_run.h"

#include <algorithm>
#include <cmath>

#include "estimation/sobol_points.h"
#include "program_base/discrete_choices.h"
#include "program_base/moment_names.h"

namespace {

Eigen::MatrixXd weights_matrix(const Weights& w) {
    Eigen::MatrixXd m(w.size, w.size);
    for (int i = 0; i < w.size; ++i)
        for (int j = 0; j < w.size; ++j) m(i, j) = w.at(i, j);
    return m;
}

// Flattens m row by row and takes the size from its rows alone, so m has to be square.
Weights weights_of(const Eigen::MatrixXd& m) {
    Weights w;
    w.size = static_cast<int>(m.rows());
    for (int i = 0; i < w.size; ++i)
        for (int j = 0; j < w.size; ++j) w.matrix.push_back(m(i, j));
    return w;
}

// Optimal weighting: W = c Sigma^-1, Sigma from the covariance runs, c the inverse's bias correction.
Eigen::MatrixXd optimal_sigma(const EstimationSettings& settings, Evaluator& evaluator, double& correction) {
    const std::vector<double> start = start_point(settings);
    std::vector<EvaluationRecord> runs;
    // The seed offsets start at 1, since the other phases use offset 0, while the sequence numbers
    // start at 0. One run that is no fit ends the estimation here, because nothing after this can
    // go on without weights.
    for (int k = 1; k <= settings.seed_offsets; ++k) {
        const EvaluationRecord r = evaluator.evaluate("covariance", k - 1, start, k);
        if (!r.fit())
            throw EstimationFailure("the covariance run with seed offset " + std::to_string(r.seed_offset) + " is " +
                                    r.status + " (" + r.ended + "): optimal weights cannot be estimated");
        runs.push_back(r);
    }
    const Eigen::MatrixXd sigma = moments_covariance(settings.targets, runs, settings.simulation_ratio());
    Eigen::MatrixXd inverse;
    if (!scaled_inverse(sigma, inverse))
        throw EstimationFailure("the targeted moments' covariance over the seed offsets is singular (a target that "
                                "does not vary with the draws, or one that is a sum of others?): optimal weights "
                                "cannot be formed");
    correction = inverse_bias_correction(settings.seed_offsets, static_cast<int>(settings.targets.size()));
    // Only the weights carry the bias correction; the Sigma returned is the uncorrected one. The
    // evaluator must get the weights before the start phase, so that the searches compare
    // objectives under a single weighting.
    evaluator.set_weights(weights_of(correction * inverse));
    return sigma;
}

// Optimal weighting: Sigma again, at the estimate, for the standard errors. The
// weights' Sigma comes from the start, where the moments' spread can differ
// much from the estimate's (a kind of business that is rare at the start).
bool sigma_at_estimate(const EstimationSettings& settings, Evaluator& evaluator, const EvaluationRecord& estimate,
                       Eigen::MatrixXd& sigma, std::string& problem) {
    std::vector<EvaluationRecord> runs;
    // Unlike optimal_sigma, a run that is no fit does not stop the loop or throw: the remaining
    // offsets are still evaluated and problem keeps the first failure's text. The caller has to
    // pass problem empty, since old text would make this return false even when every run is a
    // fit.
    for (int k = 1; k <= settings.seed_offsets; ++k) {
        const EvaluationRecord r = evaluator.evaluate("covariance at estimate", k - 1, estimate.used, k, &estimate);
        if (!r.fit() && problem.empty())
            problem = "the covariance run at the estimate with seed offset " + std::to_string(r.seed_offset) + " is " +
                      r.status + " (" + r.ended + "), so the moments' covariance there is not known";
        runs.push_back(r);
    }
    if (!problem.empty()) return false;
    sigma = moments_covariance(settings.targets, runs, settings.simulation_ratio());
    return true;
}

// The data moments' covariance of diagonal and identity weighting: each target's squared standard error.
bool diagonal_sigma(const EstimationSettings& settings, Eigen::MatrixXd& sigma, std::string& problem) {
    const int m = static_cast<int>(settings.targets.size());
    sigma = Eigen::MatrixXd::Zero(m, m);
    for (int i = 0; i < m; ++i) {
        const Target& t = settings.targets[i];
        // NaN marks a target without a standard error. On this return sigma is only partly filled,
        // so the caller must go by the returned false and not by the matrix.
        if (std::isnan(t.standard_error)) {
            problem = "the target " + moment_names()[t.moment] + " has no standard error, so the data moments' "
                      "covariance is not known";
            return false;
        }
        // The entries off the diagonal stay zero, which treats the targets as uncorrelated. A
        // standard error of 0.02 gives a variance of 0.0004.
        sigma(i, i) = t.standard_error * t.standard_error;
    }
    return true;
}

// The starts of the local searches: the start point, or the best fits of the Sobol sample.
std::vector<std::vector<double>> search_starts(const EstimationSettings& settings, Evaluator& evaluator,
                                               const EvaluationRecord& start, const PhaseSelection& selection) {
    if (settings.sobol_points == 0) return {start_point(settings)};
    const std::vector<std::vector<double>> points = sobol_points(settings.free, settings.sobol_points);
    std::vector<EvaluationRecord> explored;
    for (int i = 0; i < settings.sobol_points; ++i) {
        // With chunks = 4 and chunk = 1 this run makes points 1, 5, 9 and so on. The sequence
        // number remains the point's index in the whole sample, so the chunks' logs do not collide
        // when they are merged.
        if (selection.kind == PhaseSelection::Kind::sobol && i % selection.chunks != selection.chunk) continue;
        explored.push_back(evaluator.evaluate("sobol", i, points[i], 0, &start));
    }
    // A chunk has to leave here: explored then holds only some of the points, and the ranking
    // below needs explored[i] to be point i.
    if (selection.kind == PhaseSelection::Kind::sobol) return {};
    std::vector<int> order;
    for (int i = 0; i < settings.sobol_points; ++i)
        if (explored[i].fit()) order.push_back(i);
    // The best k fits, ties in the sample's order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return explored[a].objective < explored[b].objective; });
    if (order.empty()) throw EstimationFailure("no point of the Sobol sample is a fit: no local search can start");
    std::vector<std::vector<double>> starts;
    // Fewer searches start than settings ask for when the sample has fewer fits: 8 searches with 5
    // fits give 5 starts. Search K is the K-th in this ranking, so runs that make single searches
    // agree on the numbers only if they see the same complete sample.
    for (int k = 0; k < settings.local_searches && k < static_cast<int>(order.size()); ++k)
        starts.push_back(points[order[k]]);
    return starts;
}

// Runs the local searches that the selection asks for, one after another from the ranked starts. A
// sobol selection gets no starts and so returns an empty list.
std::vector<SearchResult> searches_from(const EstimationSettings& settings, Evaluator& evaluator,
                                        const EvaluationRecord& start, const PhaseSelection& selection) {
    const std::vector<std::vector<double>> starts = search_starts(settings, evaluator, start, selection);
    std::vector<SearchResult> searches;
    std::string missing;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // The number from 1 becomes part of the phase name, "local 1" for the first start. The
        // prefix test in run_estimation and the log's ordering by phase both rely on that form.
        const int number = static_cast<int>(k) + 1;
        if (selection.kind == PhaseSelection::Kind::local && number != selection.search) continue;
        try {
            searches.push_back(local_search(settings, evaluator, "local " + std::to_string(number), starts[k]));
        } catch (const NotLogged&) {
            // Only finish gathers the searches whose evaluations are not in the log, so that one
            // message can name them all; for the other selections the exception goes on to the
            // caller.
            if (selection.kind != PhaseSelection::Kind::finish) throw;
            missing += (missing.empty() ? "" : ", ") + std::to_string(number);
        }
    }
    // Searches that did end are not enough: taking the best of them could give another estimate
    // than the full set would.
    if (!missing.empty())
        throw EstimationFailure("the local searches " + missing + " of " + std::to_string(starts.size()) +
                                " have not run to their end: there is no estimate until they have");
    return searches;
}

// The first fit with the lowest objective of the local searches.
EvaluationRecord best_of_searches(const std::vector<SearchResult>& searches) {
    bool found = false;
    EvaluationRecord best;
    for (const SearchResult& search : searches)
        if (search.found && improves(search.best, found, best)) {
            best = search.best;
            found = true;
        }
    if (!found) throw EstimationFailure("no evaluation of the local searches is a fit: there is no estimate");
    return best;
}

// Optimal weighting: J at the estimate, with the weights the covariance runs there give, or
// with the search's own (from the start) under covariance = "start".
void j_at_estimate(const EstimationSettings& settings, EstimationResult& result) {
    // The estimate is not evaluated again for J. Either its logged objective serves, or its logged
    // moments are weighed anew with weights from Sigma at the estimate, which are local to this
    // function and never reach the evaluator.
    const int m = static_cast<int>(settings.targets.size()), p = static_cast<int>(settings.free.size());
    double objective = result.estimate.objective;
    if (settings.covariance_runs_at_estimate()) {
        Eigen::MatrixXd inverse;
        if (!result.have_sigma) {
            result.no_j = result.no_sigma;
            return;
        }
        if (!scaled_inverse(result.sigma, inverse)) {
            result.no_j = "the targeted moments' covariance at the estimate is singular";
            return;
        }
        const Weights w = weights_of(inverse_bias_correction(settings.seed_offsets, m) * inverse);
        objective = objective_value(residuals(settings.targets, result.estimate.moments), w);
        result.j_weights = "estimate";
    } else {
        result.j_weights = "start";
    }
    result.j = j_statistic(objective, settings.simulation_ratio(), m, p);
    // j_weights is cleared along with the reason being set, since it has to be empty whenever
    // there is no J statistic.
    if (!result.j.ok) {
        result.no_j = "as many free parameters as targets: no over-identifying restrictions";
        result.j_weights.clear();
    }
}

} // namespace

std::vector<double> start_point(const EstimationSettings& settings) {
    std::vector<double> point;
    for (const FreeParameter& f : settings.free) point.push_back(f.start);
    return point;
}

Eigen::MatrixXd moments_covariance(const std::vector<Target>& targets, const std::vector<EvaluationRecord>& runs,
                                   double S) {
    const int m = static_cast<int>(targets.size());
    const double n = static_cast<double>(runs.size());
    // A first pass over the runs gives the means and a second the products of deviations. For one
    // target with moments 1 and 3 in two runs and S = 1.5, the mean is 2, the squares sum to 2,
    // the divisor is 1 and the result is 3. At least two runs are needed, as one would divide by
    // zero.
    Eigen::VectorXd mean = Eigen::VectorXd::Zero(m);
    for (const EvaluationRecord& r : runs)
        for (int i = 0; i < m; ++i) mean(i) += r.moments[targets[i].moment];
    mean /= n;
    Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(m, m);
    for (const EvaluationRecord& r : runs)
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                covariance(i, j) += (r.moments[targets[i].moment] - mean(i)) * (r.moments[targets[j].moment] - mean(j));
    return S * (covariance / (n - 1.0));
}

// Moves one parameter at a time up and down from the estimate, fills the Jacobian column by
// column, and then combines it with the evaluator's weights and sigma. Problems are reported in
// the result's problem text, the first parameter's kept: jacobian_known says that G can be used,
// given that the standard errors can too.
StepErrors step_errors(const EstimationSettings& settings, Evaluator& evaluator, const EvaluationRecord& estimate,
                       double relative_step, int first_sequence, bool have_sigma, const Eigen::MatrixXd& sigma,
                       const std::string& no_sigma) {
    StepErrors step;
    step.relative_step = relative_step;
    const int p = static_cast<int>(settings.free.size()), m = static_cast<int>(settings.targets.size());
    step.jacobian = Eigen::MatrixXd::Zero(m, p);
    step.changed_people.assign(p, -1);
    for (int j = 0; j < p; ++j) {
        const FreeParameter& f = settings.free[j];
        // The step is a share of the bounds' width: 0.01 with bounds 0 and 2 moves the parameter
        // by 0.02 each way.
        const double h = relative_step * (f.upper - f.lower);
        std::vector<double> up = estimate.used, down = estimate.used;
        up[j] += h;
        down[j] -= h;
        const std::vector<double> up_used = evaluator.own_values(up), down_used = evaluator.own_values(down);
        // The check is on the field's valid range, not on the estimation's bounds, which a step
        // may cross. A skipped parameter leaves its column zero and its changed_people at -1, and
        // the loop goes on with the others.
        if (!f.field->range.holds(up_used[j]) || !f.field->range.holds(down_used[j])) {
            if (step.problem.empty())
                step.problem = "the step leaves the valid range of " + f.name + " (" + f.field->range.text() + ")";
            continue;
        }
        // The numbers depend on j alone, so a skipped parameter leaves a gap and does not shift
        // the later ones. With first_sequence = 6, parameter 1 gets 8 for the upward step and 9
        // for the downward one.
        EvaluationRecord plus = evaluator.evaluate("jacobian", first_sequence + 2 * j, up, 0, &estimate);
        EvaluationRecord minus = evaluator.evaluate("jacobian", first_sequence + 2 * j + 1, down, 0, &estimate);
        if (step.problem.empty()) {
            for (const EvaluationRecord* r : {&plus, &minus})
                if (!r->fit())
                    step.problem = "the Jacobian evaluation " + std::to_string(r->sequence) + " (" + f.name + " at " +
                                   std::to_string(r->used[j]) + ") is " + r->status;
        }
        // Without choices on both sides the count stays at -1, which keeps "not known" apart from
        // "nobody changed".
        if (!plus.choices.empty() && !minus.choices.empty())
            step.changed_people[j] = changed_people(plus.choices, minus.choices);
        // The choices are counted: the points are kept without them (8 bytes a person each).
        plus.choices = {};
        minus.choices = {};
        step.points.push_back(plus);
        step.points.push_back(minus);
        const double width = plus.used[j] - minus.used[j]; // the values the model was given
        for (int i = 0; i < m; ++i) {
            const int moment = settings.targets[i].moment;
            step.jacobian(i, j) = (plus.moments[moment] - minus.moments[moment]) / width;
        }
    }
    // After any problem the matrix may hold zero columns or differences of evaluations that are no
    // fits, so jacobian_known must stay false.
    if (!step.problem.empty()) return step;
    step.jacobian_known = true;
    // G does not depend on Sigma, so it is reported as known even when the standard errors cannot
    // be given.
    if (!have_sigma) {
        step.problem = no_sigma;
        return step;
    }
    const Sandwich s = sandwich(step.jacobian, weights_matrix(evaluator.weights()), sigma, settings.simulation_ratio());
    if (!s.ok) {
        step.problem = "G'WG is singular: some parameter moves no targeted moment at this step";
        return step;
    }
    step.covariance = s.covariance;
    for (int j = 0; j < p; ++j) step.standard_errors.push_back(s.standard_errors(j));
    step.given = true;
    return step;
}

// Counts from the settings alone, so it is an upper limit: search_starts gives fewer when too few
// Sobol points are fits.
int local_search_count(const EstimationSettings& settings) {
    return settings.sobol_points == 0 ? 1 : std::min(settings.local_searches, settings.sobol_points);
}

// For 50 runs and 10 targets the factor is 38/49, about 0.776. It is positive only with more than
// targets + 2 runs.
double inverse_bias_correction(int runs, int targets) {
    return static_cast<double>(runs - targets - 2) / static_cast<double>(runs - 1);
}

// Walks through the phases in order and returns early for start, sobol and local, leaving the
// later fields of the result at their defaults. Earlier phases are asked for again in every
// selection, so the same code path rebuilds their records from the log.
EstimationResult run_estimation(const EstimationSettings& settings, Evaluator& evaluator,
                                const PhaseSelection& selection) {
    using Kind = PhaseSelection::Kind;
    // What runs here; the phases before it come from the log.
    const auto logged_only = [kind = selection.kind](const std::string& phase) {
        // These are whole-name comparisons, so "covariance at estimate" does not count as early
        // and finish can still run it.
        const bool early = phase == "covariance" || phase == "start";
        const bool sample = phase == "sobol";
        const bool search = phase.rfind("local ", 0) == 0;
        switch (kind) {
        case Kind::all: return false;
        case Kind::start: return !early;
        case Kind::sobol: return !sample;
        case Kind::local: return !search;
        case Kind::finish: return early || sample || search;
        }
        return false;
    };
    // Has to be set before the first evaluation, which under optimal weighting is already made by
    // optimal_sigma.
    evaluator.set_logged_only(logged_only);
    EstimationResult result;
    if (settings.weighting == WeightingKind::optimal) {
        result.sigma = optimal_sigma(settings, evaluator, result.weights_correction);
        result.have_sigma = true;
    } else {
        // A missing standard error is not fatal here: the search goes on, and no_sigma carries the
        // reason to the standard errors.
        result.have_sigma = diagonal_sigma(settings, result.sigma, result.no_sigma);
    }
    result.start = evaluator.evaluate("start", 0, start_point(settings));
    if (selection.kind == Kind::start) return result;
    result.searches = searches_from(settings, evaluator, result.start, selection);
    if (selection.kind == Kind::sobol || selection.kind == Kind::local) return result;
    result.searched = best_of_searches(result.searches);
    result.polish = polish(settings, evaluator, result.searched);
    result.estimate = result.polish.best;
    if (settings.covariance_runs_at_estimate()) {
        // Drops the text diagonal_sigma may have left, which sigma_at_estimate would take for a
        // failure of its own. If a run there fails, result.sigma keeps its earlier content, and
        // have_sigma = false is what stops its use.
        result.no_sigma.clear();
        result.have_sigma = sigma_at_estimate(settings, evaluator, result.estimate, result.sigma, result.no_sigma);
        result.sigma_simulated = result.have_sigma;
    }
    const int p = static_cast<int>(settings.free.size());
    // The two step sizes share the jacobian phase, so each gets its own block of 2p numbers: with
    // 3 parameters, 0 to 5 and 6 to 11.
    for (int s = 0; s < 2; ++s)
        result.steps[s] = step_errors(settings, evaluator, result.estimate, settings.relative_steps[s], s * 2 * p,
                                      result.have_sigma, result.sigma, result.no_sigma);
    if (result.steps[0].given && result.steps[1].given)
        for (int j = 0; j < p; ++j) {
            const double a = result.steps[0].standard_errors[j], b = result.steps[1].standard_errors[j];
            const double larger = std::max(a, b);
            // Standard errors of 0.10 and 0.08 differ by 0.2 of the larger. The test avoids 0/0
            // when both are zero. Agreement also stays 0 when either step has no standard errors,
            // so read it only together with given.
            if (larger > 0) result.agreement = std::max(result.agreement, std::fabs(a - b) / larger);
        }
    result.diagnostics = diagnose(settings, result.steps, weights_matrix(evaluator.weights()), result.have_sigma,
                                  result.sigma, result.sigma_simulated);
    std::vector<EvaluationRecord> jacobian_points = result.steps[0].points;
    jacobian_points.insert(jacobian_points.end(), result.steps[1].points.begin(), result.steps[1].points.end());
    result.profiles = profile_slices(settings, evaluator, result.estimate, jacobian_points);
    // Comes after the covariance runs at the estimate, because J takes its Sigma or the reason for
    // its absence from them.
    if (settings.weighting == WeightingKind::optimal) j_at_estimate(settings, result);
    return result;
}
