/*
 * Reads one run's table into a RunTable, key by key, checking each value before it is stored. A
 * key that is absent leaves its field as the caller passed it in. The first bad value ends the
 * reading with an exception, and what was stored before it stays in s, so a caller that catches
 * the exception must not take s as unchanged.
 */
#include "program_base/run_table.h"

#include "model/run/price_iteration.h"
#include "program_base/parameter_file.h"
#include "program_base/run_setting_names.h"
#include "program_base/thread_stacks.h"
#include "program_base/toml_fields.h"

const std::set<std::string> RUN_TABLE_KEYS = {"parameters",   "set",            "subsidy",      "owner_capital",
                                              "equilibrium",  "damping",        "max_iterations", "start_prices",
                                              "threads"};

// Takes one string from the list and hands it to the same parser as the command line's option,
// changing parameters in place. An empty answer means the setting was applied.
void apply_set_entry(const toml::node& at, const std::string& field, Parameters& parameters) {
    const std::string setting = string_field(at, field);
    const std::string problem = apply_parameter_setting(setting, parameters);
    // "--set NAME=VALUE: what is wrong" without the command line's option name.
    if (!problem.empty()) toml_bad(at, field, problem.substr(problem.rfind("--set ", 0) == 0 ? 6 : 0));
}

void read_run_table(const toml::table& table, const std::string& name, const std::string& path,
                    const std::set<std::string>& keys, RunTable& s) {
    // Null both when the table lacks the key and when this caller does not take it, so a key
    // outside keys is passed over here without a message.
    const auto at = [&](const char* key) { return keys.count(key) ? table.get(key) : nullptr; };
    const auto field = [&](const char* key) { return name + "." + key; };
    if (const toml::node* node = at("parameters")) {
        const std::string file = string_field(*node, field("parameters"));
        if (file.empty()) toml_bad(*node, field("parameters"), "empty path");
        // Applied before the set list, so that single settings override the file; the other order
        // would let the file undo them.
        const std::string problem = apply_parameter_file(beside_input_file(path, file), s.parameters);
        if (!problem.empty()) throw TomlBadInput{0, problem}; // names the parameter file and its line
    }
    if (const toml::node* node = at("set")) {
        const auto* list = node->as_array();
        if (list == nullptr) toml_bad(*node, field("set"), "expected an array of \"table.key=VALUE\" strings");
        // Applied in list order: of two entries for the same parameter the later one wins.
        for (const toml::node& entry : *list) apply_set_entry(entry, field("set"), s.parameters);
    }
    if (const toml::node* node = at("subsidy")) {
        s.subsidy = finite_number_field(*node, field("subsidy"));
        // Written as a negated range, which a not-a-number also fails; both ends, 0 and 1, are
        // accepted.
        if (!(s.subsidy >= 0.0 && s.subsidy <= 1.0))
            toml_bad(*node, field("subsidy"), shown_number(s.subsidy) + " is outside [0, 1]");
    }
    if (const toml::node* node = at("owner_capital")) {
        static const OwnerCapital terms[] = {OwnerCapital::business_minus_own, OwnerCapital::own_minus_business};
        // choice_field gets the naming function along with the values, so the spellings read here
        // are the ones the results files write.
        s.run.owner_capital = choice_field(*node, field("owner_capital"), terms, owner_capital_name);
    }
    if (const toml::node* node = at("equilibrium")) {
        static const EquilibriumMethod methods[] = {EquilibriumMethod::damped, EquilibriumMethod::anderson};
        s.run.equilibrium = choice_field(*node, field("equilibrium"), methods, equilibrium_method_name);
    }
    // The node's type decides: a string can only be "auto", anything else must be a number. "auto"
    // also sets the step the adaptive rule starts from, while a number sets the step alone and
    // leaves damping_rule as it was.
    if (const toml::node* node = at("damping")) {
        if (node->is_string()) {
            if (string_field(*node, field("damping")) != "auto")
                toml_bad(*node, field("damping"), "expected a number in (0, 1] or \"auto\"");
            s.run.damping_rule = DampingRule::adaptive;
            s.run.damping = AUTO_START_STEP;
        } else {
            const double step = finite_number_field(*node, field("damping"));
            // 0 is refused and 1 accepted.
            if (!(step > 0.0 && step <= 1.0)) toml_bad(*node, field("damping"), shown_number(step) + " is outside 0 < L <= 1");
            s.run.damping = step;
        }
    }
    if (const toml::node* node = at("max_iterations"))
        s.run.max_iterations = static_cast<int>(whole_number_field(*node, field("max_iterations"), 1, 1000000));
    if (const toml::node* node = at("start_prices")) {
        const std::string f = field("start_prices");
        if (node->is_string()) {
            if (string_field(*node, f) != "previous") toml_bad(*node, f, "expected [W, R, TAX] or \"previous\"");
            // Only the flag is set; run.start and run.start_prices keep their values for the
            // program to settle.
            s.start_from_previous = true;
        } else {
            const auto* prices = node->as_array();
            if (prices == nullptr || prices->size() != 3) toml_bad(*node, f, "expected [W, R, TAX] or \"previous\"");
            // Braces evaluate from left to right, so with several bad elements the first one is
            // reported.
            const Prices p{finite_number_field((*prices)[0], f), finite_number_field((*prices)[1], f),
                           finite_number_field((*prices)[2], f)};
            if (!(p.wage > 0.0)) toml_bad(*node, f, "the wage " + shown_number(p.wage) + " is not positive");
            if (!(p.interest_rate > 0.0))
                toml_bad(*node, f, "the interest rate " + shown_number(p.interest_rate) + " is not positive");
            // A rate of 0 is accepted, a rate of 1 is not.
            if (!(p.tax_rate >= 0.0 && p.tax_rate < 1.0))
                toml_bad(*node, f, "the tax rate " + shown_number(p.tax_rate) + " is outside [0, 1)");
            // Set only after all three prices have passed, so a refused list leaves the start as
            // it was.
            s.run.start = StartChoice::given;
            s.run.start_prices = p;
        }
    }
    if (const toml::node* node = at("threads"))
        s.threads = static_cast<int>(whole_number_field(*node, field("threads"), 0, MAX_THREADS));
}
