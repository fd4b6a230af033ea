/*
 * Turns a finished estimation into the texts of its output files and hands them to the output set
 * for writing. Each *_csv function builds one whole table in memory from the settings and the
 * result, a header first and then rows whose fields follow the header's order. output_texts
 * gathers these texts in the order of OUTPUT_NAMES, and write_outputs passes names and texts on
 * together. Building is separate from writing, so no folder is touched until every text exists.
 * Across the tables an empty field means that a value is not known or was not computed.
 */
#include "estimation/estimation_outputs.h"

#include <cmath>

#include "program_base/moment_names.h"
#include "program_base/output_set.h"
#include "program_base/parameter_file.h"
#include "program_base/results_table.h"

// The order is a contract with output_texts: names and texts are matched by position alone, so a
// file added, dropped or moved here needs the same change there.
const std::vector<std::string> OUTPUT_NAMES = {"estimates.csv",   "fit.csv",         "best_parameters.toml",
                                               "evaluations.csv", "summary.csv",     "diagnostics.csv",
                                               "jacobian.csv",    "covariance.csv", "profiles.csv"};

namespace {

// Within a thousandth of the bounds' width of a bound.
std::string at_bound(const FreeParameter& f, double value) {
    // Scaled by the width so that the test means the same for parameters of any size: with bounds
    // 0 and 2, near is 0.002, so 0.0015 gives "lower", 1.999 gives "upper" and 0.01 gives "no".
    // The differences are signed, so a value beyond a bound also counts as at it.
    const double near = 1e-3 * (f.upper - f.lower);
    if (value - f.lower <= near) return "lower";
    if (f.upper - value <= near) return "upper";
    return "no";
}

// The flag is tested before the vector is indexed, so a step without standard errors need not hold
// any entries.
std::string error_field(const StepErrors& step, std::size_t j) {
    return step.given ? csv_number(step.standard_errors[j]) : "";
}

// A number, or an empty field where it is not known (NaN).
std::string known(double value) { return std::isnan(value) ? "" : csv_number(value); }

// Entry (i, j) of a step's matrix, empty where the step does not have it.
std::string entry(bool have, const Eigen::MatrixXd& matrix, int i, int j) { return have ? known(matrix(i, j)) : ""; }

} // namespace

// One row per free parameter. The relative steps are written even where a step gave no standard
// errors, so an empty error field can still be traced to the step it belongs to.
std::string estimates_csv(const EstimationSettings& settings, const EstimationResult& result) {
    std::string text = "name,estimate,standard_error_step_1,standard_error_step_2,relative_step_1,relative_step_2,"
                       "start,lower,upper,at_bound\n";
    for (std::size_t j = 0; j < settings.free.size(); ++j) {
        const FreeParameter& f = settings.free[j];
        // The estimate's used values run parallel to settings.free, so the same j serves both.
        const double value = result.estimate.used[j];
        text += f.name + "," + csv_number(value) + "," + error_field(result.steps[0], j) + "," +
                error_field(result.steps[1], j) + "," + csv_number(result.steps[0].relative_step) + "," +
                csv_number(result.steps[1].relative_step) + "," + csv_number(f.start) + "," + csv_number(f.lower) +
                "," + csv_number(f.upper) + "," + at_bound(f, value) + "\n";
    }
    return text;
}

// One row per target. Two indices are in play: i counts targets and addresses the residuals, parts
// and weights, while t.moment is the place in the full moment line and addresses the names and the
// model's moments.
std::string fit_csv(const EstimationSettings& settings, const Evaluator& evaluator, const EstimationResult& result) {
    const std::vector<double> r = residuals(settings.targets, result.estimate.moments);
    const std::vector<double> parts = objective_parts(r, evaluator.weights());
    const double total = objective_value(r, evaluator.weights());
    std::string text = "moment,target,standard_error,model,residual,weight,share_of_objective\n";
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        const Target& t = settings.targets[i];
        // Only the diagonal entry is shown; under a weighting with entries off the diagonal, this
        // column is not the whole weight matrix.
        const double weight = evaluator.weights().at(static_cast<int>(i), static_cast<int>(i));
        // The share is a part over the total, so a part of 0.5 in a total of 2 gives 0.25. A total
        // of zero, a perfect fit, would divide by zero and gives "0" instead.
        text += moment_names()[t.moment] + "," + csv_number(t.value) + "," +
                (std::isnan(t.standard_error) ? "" : csv_number(t.standard_error)) + "," +
                csv_number(result.estimate.moments[t.moment]) + "," + csv_number(r[i]) + "," + csv_number(weight) + "," +
                (total > 0 ? csv_number(parts[i] / total) : "0") + "\n";
    }
    return text;
}

// The width depends on the run: seven fixed columns, one per free parameter, five more, then one
// per moment name. Rows line up with the header only if each record's used values and moments have
// those same lengths and orders.
std::string evaluations_csv(const EstimationSettings& settings, const std::vector<EvaluationRecord>& records) {
    std::string text = "id,phase,sequence,seed_offset,status,ended,iterations";
    for (const FreeParameter& f : settings.free) text += "," + f.name;
    text += ",objective,seconds,wage,interest_rate,tax_rate";
    for (const std::string& name : moment_names()) text += "," + name;
    text += "\n";
    long number = 0; // the position in the phases' order, whichever process made each
    for (const EvaluationRecord& r : records) {
        text += std::to_string(++number) + "," + r.phase + "," + std::to_string(r.sequence) + "," +
                std::to_string(r.seed_offset) + "," + r.status + "," + r.ended + "," + std::to_string(r.iterations);
        for (double value : r.used) text += "," + csv_number(value);
        text += "," + csv_number(r.objective) + "," + csv_number(r.seconds) + "," + csv_number(r.prices.wage) + "," +
                csv_number(r.prices.interest_rate) + "," + csv_number(r.prices.tax_rate);
        for (double value : r.moments) text += "," + csv_number(value);
        text += "\n";
    }
    return text;
}

// Compares the two best local searches, to show whether they ended in the same place. The result
// has both indices set, or is the default one with best negative, which callers test before using
// any other member.
SearchSpread search_spread(const EstimationSettings& settings, const EstimationResult& result) {
    SearchSpread spread;
    const std::vector<SearchResult>& searches = result.searches;
    for (int k = 0; k < static_cast<int>(searches.size()); ++k) {
        // A search that found nothing has no objective to rank.
        if (!searches[k].found) continue;
        // One pass keeps the two lowest objectives, the old best moving down to second. With
        // objectives 5, 3, 4 the best goes from 0 to 1, second becomes 0 and then 2. The
        // comparison is strict, so on a tie the earlier search keeps its place.
        if (spread.best < 0 || searches[k].best.objective < searches[spread.best].best.objective) {
            spread.second = spread.best;
            spread.best = k;
        } else if (spread.second < 0 || searches[k].best.objective < searches[spread.second].best.objective) {
            spread.second = k;
        }
    }
    // With fewer than two successful searches there is nothing to compare; returning a fresh value
    // also clears a best that was already set.
    if (spread.second < 0) return SearchSpread{};
    const EvaluationRecord &a = searches[spread.best].best, &b = searches[spread.second].best;
    spread.objective_gap = b.objective - a.objective;
    for (std::size_t j = 0; j < settings.free.size(); ++j) {
        const FreeParameter& f = settings.free[j];
        // Each difference is taken relative to the bounds' width, which makes parameters of
        // different units comparable: 0.5 against 0.9 within bounds 0 and 2 is a distance of 0.2.
        // The largest of these is kept.
        const double distance = std::fabs(a.used[j] - b.used[j]) / (f.upper - f.lower);
        // The test for a negative farthest accepts the first parameter even at distance zero, so
        // identical points still name a parameter.
        if (spread.farthest < 0 || distance > spread.distance) {
            spread.distance = distance;
            spread.farthest = static_cast<int>(j);
        }
    }
    return spread;
}

std::string summary_csv(const EstimationSettings& settings, const EstimationResult& result, long evaluations) {
    std::string text = "name,value\n";
    // Fields are joined as they are, without quoting, so a name or value must not contain a comma
    // or a line break; values made of several pieces are joined with "; ".
    const auto row = [&](const std::string& name, const std::string& value) { text += name + "," + value + "\n"; };
    row("objective", csv_number(result.estimate.objective));
    row("estimate_phase", result.estimate.phase);
    row("estimate_sequence", std::to_string(result.estimate.sequence));
    row("evaluations", std::to_string(evaluations));
    for (const SearchResult& search : result.searches)
        row(search.phase + " ended", std::to_string(search.evaluations) + " evaluations; " + search.stopped);
    row("weighting", weighting_name(settings.weighting));
    row("simulation_ratio", csv_number(settings.simulation_ratio()));
    // The agreement compares the two steps, so it is written only when both gave standard errors.
    row("steps_agreement", result.steps[0].given && result.steps[1].given ? csv_number(result.agreement) : "");
    row("j_statistic", result.j.ok ? csv_number(result.j.value) : "");
    row("j_degrees_of_freedom", result.j.ok ? std::to_string(result.j.degrees) : "");
    row("j_p_value", result.j.ok ? csv_number(result.j.p_value) : "");
    // What came after the rows above.
    row("j_one_minus_p_value", result.j.ok ? csv_number(result.j.p_complement) : "");
    row("j_weights", result.j_weights);
    row("weights_bias_correction", csv_number(result.weights_correction));
    // The order of the cases matters: a simulated Sigma at the estimate is named first whatever
    // the weighting, and only then does the weighting tell the start's simulations from the stated
    // standard errors.
    row("sandwich_covariance", !result.have_sigma        ? ""
                               : result.sigma_simulated ? "simulated at the estimate"
                               : settings.weighting == WeightingKind::optimal ? "simulated at the start"
                                                                               : "stated standard errors");
    for (const SearchResult& search : result.searches)
        row(search.phase + " objective", search.found ? csv_number(search.best.objective) : "");
    const SearchSpread spread = search_spread(settings, result);
    // Testing best alone is enough for these four rows, since search_spread never returns a best
    // without a second.
    row("best_searches", spread.best < 0 ? "" : result.searches[spread.best].phase + "; " +
                                                    result.searches[spread.second].phase);
    row("best_searches_objective_gap", spread.best < 0 ? "" : csv_number(spread.objective_gap));
    row("best_searches_distance", spread.best < 0 ? "" : csv_number(spread.distance));
    row("best_searches_farthest_parameter", spread.best < 0 ? "" : settings.free[spread.farthest].name);
    row("objective_before_polish", csv_number(result.searched.objective));
    row("polish_evaluations", result.polish.made ? std::to_string(result.polish.evaluations) : "");
    row("polish_moves", result.polish.made ? std::to_string(result.polish.moves) : "");
    row("polish_ended", result.polish.made ? result.polish.ended : "");
    int made = 0, below = 0;
    for (const ProfilePoint& point : result.profiles) {
        // Only points whose record carries the phase "profile" count as evaluations made for the
        // profiles; a point that holds a record of another phase is still listed in profiles.csv.
        made += point.record.phase == "profile";
        // A count above zero means that a profile found a lower objective than the reported
        // estimate. Equal objectives do not count, nor do records for which fit() is false.
        below += point.record.fit() && point.record.objective < result.estimate.objective;
    }
    row("profile_evaluations", std::to_string(made));
    row("profile_points_below_estimate", std::to_string(below));
    row("flagged_checks", std::to_string(result.diagnostics.flagged()));
    return text;
}

std::string diagnostics_csv(const EstimationResult& result) {
    std::string text = "check,step,parameter,moment,value,bound,beyond_bound\n";
    for (const Check& c : result.diagnostics.checks)
        text += c.check + "," + (c.step == 0 ? std::string() : std::to_string(c.step)) + "," + c.parameter + "," +
                c.moment + "," + known(c.value) + "," + known(c.bound) + "," + (c.beyond ? "yes" : "no") + "\n";
    return text;
}

std::string jacobian_csv(const EstimationSettings& settings, const EstimationResult& result) {
    std::string text = "moment,parameter";
    // Eight columns come from four quantities at two steps, the step varying fastest. The four
    // loops that fill a row below must keep this order.
    for (const char* column : {"derivative", "information_share", "sensitivity", "scaled_sensitivity"})
        for (int s = 1; s <= 2; ++s) text += std::string(",") + column + "_step_" + std::to_string(s);
    text += "\n";
    const auto& d = result.diagnostics.steps;
    for (std::size_t k = 0; k < settings.targets.size(); ++k)
        for (std::size_t j = 0; j < settings.free.size(); ++j) {
            const int i = static_cast<int>(k), p = static_cast<int>(j);
            text += moment_names()[settings.targets[k].moment] + "," + settings.free[j].name;
            for (int s = 0; s < 2; ++s) text += "," + entry(d[s].known, result.steps[s].jacobian, i, p);
            for (int s = 0; s < 2; ++s) text += "," + entry(d[s].known, d[s].shares, i, p);
            // The sensitivities are stored parameter by moment, the transpose of the Jacobian and
            // the shares, hence p before i: target 2 and parameter 0 read jacobian(2, 0) but
            // sensitivity(0, 2). They also have a flag of their own, separate from the one for the
            // derivatives.
            for (int s = 0; s < 2; ++s) text += "," + entry(d[s].have_sensitivity, d[s].sensitivity, p, i);
            for (int s = 0; s < 2; ++s) text += "," + entry(d[s].have_sensitivity, d[s].scaled, p, i);
            text += "\n";
        }
    return text;
}

// The full square is written, diagonal and both halves, so three parameters give nine rows and a
// reader can look up a pair in either order.
std::string covariance_csv(const EstimationSettings& settings, const EstimationResult& result) {
    std::string text = "parameter,other,covariance_step_1,covariance_step_2,correlation_step_1,correlation_step_2\n";
    const int p = static_cast<int>(settings.free.size());
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            text += settings.free[i].name + "," + settings.free[j].name;
            for (int s = 0; s < 2; ++s) text += "," + entry(result.steps[s].given, result.steps[s].covariance, i, j);
            for (int s = 0; s < 2; ++s)
                text += "," + entry(result.steps[s].given, result.diagnostics.steps[s].correlation, i, j);
            text += "\n";
        }
    return text;
}

std::string profiles_csv(const EstimationSettings& settings, const EstimationResult& result) {
    std::string text = "parameter,relative_offset,value,objective,status,phase,sequence\n";
    for (const ProfilePoint& point : result.profiles) {
        const EvaluationRecord& r = point.record;
        // The value is the one the evaluation used, not one recomputed from the offset. Phase and
        // sequence are also columns of evaluations.csv, where the rest of the record can be looked
        // up.
        text += settings.free[point.parameter].name + "," + csv_number(point.relative_offset) + "," +
                csv_number(r.used[point.parameter]) + "," + csv_number(r.objective) + "," + r.status + "," + r.phase +
                "," + std::to_string(r.sequence) + "\n";
    }
    return text;
}

std::vector<std::string> output_texts(const EstimationSettings& settings, const Evaluator& evaluator,
                                      const EstimationResult& result, const std::vector<EvaluationRecord>& records) {
    // Same order as OUTPUT_NAMES. The parameter file is built from the estimate's used values, the
    // same ones that estimates.csv reports.
    return {estimates_csv(settings, result),
            fit_csv(settings, evaluator, result),
            parameters_text(evaluator.parameters_at(result.estimate.used)),
            evaluations_csv(settings, records),
            summary_csv(settings, result, evaluator.evaluations()),
            diagnostics_csv(result),
            jacobian_csv(settings, result),
            covariance_csv(settings, result),
            profiles_csv(settings, result)};
}

// Expects texts as output_texts returns them, one for each name and in that order.
void write_outputs(int folder, const std::string& shown, const std::vector<std::string>& texts) {
    write_output_set(folder, shown, OUTPUT_NAMES, texts, "estimation output");
}
