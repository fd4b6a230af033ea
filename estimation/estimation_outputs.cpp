#include "estimation/estimation_outputs.h"

#include <cmath>

#include "program_base/moment_names.h"
#include "program_base/output_set.h"
#include "program_base/results_table.h"

const std::vector<std::string> OUTPUT_NAMES = {"estimates.csv", "fit.csv", "best_parameters.toml", "evaluations.csv",
                                               "summary.csv"};

namespace {

// Within a thousandth of the bounds' width of a bound.
std::string at_bound(const FreeParameter& f, double value) {
    const double near = 1e-3 * (f.upper - f.lower);
    if (value - f.lower <= near) return "lower";
    if (f.upper - value <= near) return "upper";
    return "no";
}

std::string error_field(const StepErrors& step, std::size_t j) {
    return step.given ? csv_number(step.standard_errors[j]) : "";
}

} // namespace

std::string estimates_csv(const EstimationSettings& settings, const EstimationResult& result) {
    std::string text = "name,estimate,standard_error_step_1,standard_error_step_2,relative_step_1,relative_step_2,"
                       "start,lower,upper,at_bound\n";
    for (std::size_t j = 0; j < settings.free.size(); ++j) {
        const FreeParameter& f = settings.free[j];
        const double value = result.estimate.used[j];
        text += f.name + "," + csv_number(value) + "," + error_field(result.steps[0], j) + "," +
                error_field(result.steps[1], j) + "," + csv_number(result.steps[0].relative_step) + "," +
                csv_number(result.steps[1].relative_step) + "," + csv_number(f.start) + "," + csv_number(f.lower) +
                "," + csv_number(f.upper) + "," + at_bound(f, value) + "\n";
    }
    return text;
}

std::string fit_csv(const EstimationSettings& settings, const Evaluator& evaluator, const EstimationResult& result) {
    const std::vector<double> r = residuals(settings.targets, result.estimate.moments);
    const std::vector<double> parts = objective_parts(r, evaluator.weights());
    const double total = objective_value(r, evaluator.weights());
    std::string text = "moment,target,standard_error,model,residual,weight,share_of_objective\n";
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        const Target& t = settings.targets[i];
        const double weight = evaluator.weights().at(static_cast<int>(i), static_cast<int>(i));
        text += moment_names()[t.moment] + "," + csv_number(t.value) + "," +
                (std::isnan(t.standard_error) ? "" : csv_number(t.standard_error)) + "," +
                csv_number(result.estimate.moments[t.moment]) + "," + csv_number(r[i]) + "," + csv_number(weight) + "," +
                (total > 0 ? csv_number(parts[i] / total) : "0") + "\n";
    }
    return text;
}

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

std::string summary_csv(const EstimationSettings& settings, const EstimationResult& result, long evaluations) {
    std::string text = "name,value\n";
    const auto row = [&](const std::string& name, const std::string& value) { text += name + "," + value + "\n"; };
    row("objective", csv_number(result.estimate.objective));
    row("estimate_phase", result.estimate.phase);
    row("estimate_sequence", std::to_string(result.estimate.sequence));
    row("evaluations", std::to_string(evaluations));
    for (const SearchResult& search : result.searches)
        row(search.phase + " ended", std::to_string(search.evaluations) + " evaluations; " + search.stopped);
    row("weighting", weighting_name(settings.weighting));
    row("simulation_ratio", csv_number(settings.simulation_ratio()));
    row("steps_agreement", result.steps[0].given && result.steps[1].given ? csv_number(result.agreement) : "");
    row("j_statistic", result.j.ok ? csv_number(result.j.value) : "");
    row("j_degrees_of_freedom", result.j.ok ? std::to_string(result.j.degrees) : "");
    row("j_p_value", result.j.ok ? csv_number(result.j.p_value) : "");
    return text;
}

void write_outputs(int folder, const std::string& shown, const std::vector<std::string>& texts) {
    write_output_set(folder, shown, OUTPUT_NAMES, texts, "estimation output");
}
