/*
 * Runs one NLopt search through a callback that turns a point of the unit cube into parameters and
 * asks the Evaluator for the objective there. The callback and local_search share a Search,
 * through which the best fit, the evaluation count and a thrown exception come back. The answer is
 * result.best, not the point NLopt leaves in u, because NLopt also ranks penalty values and knows
 * nothing of fits.
 */
#include "estimation/local_search.h"

#include <algorithm>
#include <exception>
#include <nlopt.hpp>

namespace {

nlopt::algorithm algorithm_of(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::bobyqa: return nlopt::LN_BOBYQA;
    case Algorithm::nelder_mead: return nlopt::LN_NELDERMEAD;
    case Algorithm::subplex: return nlopt::LN_SBPLX;
    }
    return nlopt::LN_BOBYQA;
}

// The context of NLopt's callback.
struct Search {
    const EstimationSettings& settings;
    Evaluator& evaluator;
    SearchResult& result;
    std::exception_ptr failure; // an evaluation that threw: the search stops and it is rethrown
};

// The gradient argument is ignored, as the algorithms chosen above use no derivatives.
double objective_at(unsigned n, const double* u, double*, void* data) {
    Search& s = *static_cast<Search*>(data);
    std::vector<double> point(n);
    for (unsigned j = 0; j < n; ++j) {
        const FreeParameter& f = s.settings.free[j];
        // Keeps a u slightly outside the cube from giving a parameter beyond its bounds. With
        // bounds 2 and 6, u = 0.25 gives 3.
        const double unit = std::min(1.0, std::max(0.0, u[j]));
        point[j] = f.lower + unit * (f.upper - f.lower);
    }
    try {
        const EvaluationRecord r = s.evaluator.evaluate(s.result.phase, s.result.evaluations, point);
        // Raised after evaluate returns: the count so far is the next sequence number, from 0, and
        // an evaluation that threw is not counted.
        ++s.result.evaluations;
        if (improves(r, s.result.found, s.result.best)) {
            s.result.best = r;
            s.result.found = true;
        }
        return r.objective;
    } catch (...) {
        // Keeping the exception itself preserves its type, so a NotLogged reaches the caller of
        // local_search as NotLogged; forced_stop merely ends the search.
        s.failure = std::current_exception();
        throw nlopt::forced_stop();
    }
}

} // namespace

std::string stop_text(int code) {
    const std::string number = " (NLopt " + std::to_string(code) + ")";
    switch (static_cast<nlopt::result>(code)) {
    case nlopt::SUCCESS: return "ended without naming a criterion" + number;
    case nlopt::STOPVAL_REACHED: return "stopped at the objective's stop value" + number;
    case nlopt::FTOL_REACHED: return "stopped at ftol_abs: an improvement below it" + number;
    case nlopt::XTOL_REACHED: return "stopped at xtol_rel: a step below it" + number;
    case nlopt::MAXEVAL_REACHED: return "stopped at the evaluation cap (max_evaluations)" + number;
    case nlopt::MAXTIME_REACHED: return "stopped at the time limit" + number;
    case nlopt::ROUNDOFF_LIMITED: return "stopped by roundoff" + number;
    default: return "failed" + number;
    }
}

// A NaN objective never displaces a best already held, since the comparison is then false.
bool improves(const EvaluationRecord& candidate, bool have_best, const EvaluationRecord& best) {
    if (!candidate.fit()) return false;
    return !have_best || candidate.objective < best.objective;
}

SearchResult local_search(const EstimationSettings& settings, Evaluator& evaluator, const std::string& phase,
                          const std::vector<double>& start) {
    SearchResult result;
    result.phase = phase;
    const unsigned n = static_cast<unsigned>(settings.free.size());
    nlopt::srand(20240101); // no algorithm here draws, but a fixed seed keeps it so
    nlopt::opt opt(algorithm_of(settings.algorithm), n);
    opt.set_lower_bounds(std::vector<double>(n, 0.0));
    opt.set_upper_bounds(std::vector<double>(n, 1.0));
    opt.set_maxeval(settings.max_evaluations);
    opt.set_xtol_rel(settings.xtol_rel);
    opt.set_ftol_abs(settings.ftol_abs);
    // With bounds 2 and 6 the first step is 0.4.
    opt.set_initial_step(0.1); // a tenth of each bound's width
    Search search{settings, evaluator, result, nullptr};
    opt.set_min_objective(objective_at, &search);
    std::vector<double> u(n);
    for (unsigned j = 0; j < n; ++j) {
        const FreeParameter& f = settings.free[j];
        // The inverse of the scaling in objective_at: with bounds 2 and 6 a start of 3 gives 0.25.
        // It needs upper above lower, or the division has no finite result.
        u[j] = (start[j] - f.lower) / (f.upper - f.lower);
    }
    double value = 0;
    nlopt::result stopped = nlopt::FAILURE;
    try {
        stopped = opt.optimize(u, value);
    } catch (const nlopt::forced_stop&) {
        if (search.failure) std::rethrow_exception(search.failure);
        throw;
    } catch (const nlopt::roundoff_limited&) {
        // Roundoff counts as an ordinary end: the best fit found until then is already in result.
        stopped = nlopt::ROUNDOFF_LIMITED;
    }
    // Covers an optimize that came back without throwing although an evaluation failed.
    if (search.failure) std::rethrow_exception(search.failure);
    result.stopped = stop_text(static_cast<int>(stopped));
    return result;
}
