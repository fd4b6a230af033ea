/*
 * Turns a run's label, settings and results into the text of CSV rows, and builds the id that
 * names the run in them. Both row functions start with label_fields, put their own results around
 * price_fields, and add method_fields and last the parameter hash, so shared columns are formatted
 * by the same code. The headers are separate literals that nothing here checks against the rows: a
 * column added, dropped or moved in one must be changed in the other too. Fields are joined as
 * they are, so no text field may hold a comma.
 */
#include "program_base/results_table.h"

#include "model/number_text.h"
#include "model/run/equilibrium_step.h"
#include "program_base/parameter_file.h"
#include "program_base/run_setting_names.h"
#include "report/moments.h"

namespace {

// The run's label: run_id,run,subsidy,owner_capital,damping,max_iterations
std::string label_fields(const RunLabel& label) {
    // label.parameters is already a hash, which run_id only compares and copies. The id puts ';'
    // and '/' between its parts, which leaves the comma to separate columns.
    return run_id(label.subsidy, label.settings, label.parameters) + "," + std::to_string(label.run) + "," +
           csv_number(label.subsidy) +
           "," + owner_capital_name(label.settings.owner_capital) + "," + csv_number(label.settings.damping) + "," +
           std::to_string(label.settings.max_iterations);
}

// damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate
std::string method_fields(const RunSettings& settings) {
    const Prices& start = settings.start_prices;
    // The first name is wrapped in a std::string because + cannot join two C strings.
    return std::string(damping_rule_name(settings.damping_rule)) + "," + equilibrium_method_name(settings.equilibrium) +
           "," + csv_number(start.wage) + "," + csv_number(start.interest_rate) + "," + csv_number(start.tax_rate);
}

// wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate
std::string price_fields(const Prices& prices, const Prices& updated) {
    return csv_number(prices.wage) + "," + csv_number(prices.interest_rate) + "," + csv_number(prices.tax_rate) + "," +
           csv_number(updated.wage) + "," + csv_number(updated.interest_rate) + "," + csv_number(updated.tax_rate);
}

} // namespace

// Follows ge_path_row: 6 label columns, the iteration, 6 prices, 4 aggregates, settled, 5 method
// columns, then step, prices_from and parameters, 26 in all.
const char* const GE_PATH_HEADER =
    "run_id,run,subsidy,owner_capital,damping,max_iterations,iteration,"
    "wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate,"
    "agg_capital,agg_labour,agg_gross_earnings,agg_subsidy,settled,"
    "damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate,step,prices_from,parameters";

// The 28 names from share_no_college to income_gini stand for what moment_values returns, in its
// order. The loop in moments_row writes however many values it gets, so a moment added there
// without a name here would shift every later column.
const char* const MOMENTS_HEADER =
    "run_id,run,subsidy,owner_capital,damping,max_iterations,iterations,ended,"
    "wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate,"
    "share_no_college,share_college,share_elite,share_worker,share_non_incorp,share_incorp,"
    "mean_income_no_college,mean_income_college,mean_income_elite,"
    "mean_income_worker,mean_income_non_incorp,mean_income_incorp,"
    "transition_worker_to_worker,transition_worker_to_non_incorp,transition_worker_to_incorp,"
    "transition_non_incorp_to_worker,transition_non_incorp_to_non_incorp,transition_non_incorp_to_incorp,"
    "transition_incorp_to_worker,transition_incorp_to_non_incorp,transition_incorp_to_incorp,"
    "mean_start_age_non_incorp,mean_start_age_incorp,mean_business_years_non_incorp,mean_business_years_incorp,"
    "intergenerational_income_slope,welfare,income_gini,"
    "damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate,parameters";

std::string csv_number(double value) {
    std::string text;
    append_17_digits(text, value);
    return text;
}

std::string run_id(double subsidy, const RunSettings& settings, const std::string& parameters) {
    // Hashed once, at the first call, and kept for the later rows.
    static const std::string defaults = parameters_hash(Parameters{});
    const bool adaptive = settings.damping_rule == DampingRule::adaptive;
    // An adaptive run writes "auto" and leaves its damping number out, so two adaptive runs that
    // differ only in settings.damping get the same id.
    std::string id = "subsidy=" + csv_number(subsidy) + ";owner_capital=" + owner_capital_name(settings.owner_capital) +
                     ";damping=" + (adaptive ? "auto" : csv_number(settings.damping)) +
                     ";max_iterations=" + std::to_string(settings.max_iterations);
    // From here on a part is added only when it differs from the default. Changing a default
    // therefore changes which run a short id stands for, and ids in earlier results would no
    // longer match.
    if (settings.equilibrium != EquilibriumMethod::damped)
        id += std::string(";equilibrium=") + equilibrium_method_name(settings.equilibrium);
    const Prices& start = settings.start_prices;
    if (!same_bits(start, MODEL_START_PRICES))
        id += ";start=" + csv_number(start.wage) + "/" + csv_number(start.interest_rate) + "/" +
              csv_number(start.tax_rate);
    if (parameters != defaults) id += ";parameters=" + parameters;
    return id;
}

std::string ge_path_row(const RunLabel& label, const IterationRecord& it) {
    const Aggregates& a = it.aggregates;
    const std::string row = label_fields(label) + "," + std::to_string(it.iteration) + "," +
                            price_fields(it.prices, it.updated) + "," + csv_number(a.agg_capital) + "," +
                            csv_number(a.agg_labour) + "," + csv_number(a.agg_gross_earnings) + "," +
                            csv_number(a.agg_subsidy) + "," + (it.settled ? "1" : "0");
    // step and prices_from come after the method fields, apart from the iteration's other values,
    // as in the header.
    return row + "," + method_fields(label.settings) + "," + csv_number(it.step) + "," +
           prices_from_name(it.prices_from) + "," + label.parameters;
}

std::string moments_row(const RunLabel& label, const RunSummary& summary) {
    std::string row = label_fields(label) + "," + std::to_string(summary.ge_iterations) + "," +
                      loop_end_name(summary.ended) + "," + price_fields(summary.prices, summary.updated);
    for (double value : moment_values(summary.moments)) row += "," + csv_number(value);
    return row + "," + method_fields(label.settings) + "," + label.parameters;
}
