/*
 * Turns a TOML file into checked experiment settings. The order of reading matters: the experiment
 * table comes first because its number of offsets is checked against the baseline's seeds, and the
 * baseline comes before the reforms because each reform starts as a copy of it. Bad input thrown
 * on the way is caught in read_experiment_file and returned as one line. The settings are built in
 * a local object, so the caller's are replaced only when everything holds.
 */
#include "experiment/experiment_file.h"

#include <set>
#include <toml++/toml.h>

#include "model/parameter_table.h"
#include "program_base/parameter_file.h"
#include "program_base/run_setting_names.h"
#include "program_base/thread_stacks.h"
#include "program_base/toml_fields.h"
#include "program_base/toml_reading.h"

namespace {

// A name that a table's row, a figure's label and a command line take as it is.
bool fit_name(const std::string& name) {
    // The length is counted in bytes. Inner spaces are allowed, so "tax cut +5" passes while "
    // tax" and "a/b" do not.
    if (name.empty() || name.size() > 64 || name.front() == ' ' || name.back() == ' ') return false;
    for (const char c : name) {
        // Explicit ranges keep the test independent of the locale; a byte outside ASCII, as in an
        // accented letter, is refused.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && std::string(" _.+=-").find(c) == std::string::npos) return false;
    }
    return true;
}

// Whole parameter sets hold only together (parameters_problem); at: where the set list is.
void check_parameters(const Parameters& p, const toml::node& at, const std::string& field) {
    const std::string problem = parameters_problem(p);
    if (!problem.empty()) toml_bad(at, field, problem);
}

// Each key is optional, and one that is absent leaves the setting's default in place.
void read_settings(const toml::node& node, ExperimentSettings& s) {
    const toml::table& table = table_field(node, "experiment");
    refuse_unknown_keys(table, "experiment", {"seed_offsets", "cev_tolerance", "threads"});
    if (const toml::node* at = table.get("seed_offsets"))
        s.seed_offsets = static_cast<int>(whole_number_field(*at, "experiment.seed_offsets", 1, 10000));
    if (const toml::node* at = table.get("cev_tolerance")) {
        s.cev_tolerance = finite_number_field(*at, "experiment.cev_tolerance");
        if (!(s.cev_tolerance >= SMALLEST_CEV_TOLERANCE && s.cev_tolerance <= LARGEST_CEV_TOLERANCE))
            toml_bad(*at, "experiment.cev_tolerance", "must be from 1e-12 to 0.01, not " + shown_number(s.cev_tolerance));
    }
    if (const toml::node* at = table.get("threads"))
        s.threads = static_cast<int>(whole_number_field(*at, "experiment.threads", 0, MAX_THREADS));
}

void read_baseline(const toml::node& node, const std::string& path, ExperimentSettings& s) {
    const toml::table& table = table_field(node, "baseline");
    std::set<std::string> keys = RUN_TABLE_KEYS;
    // The number of threads belongs to the [experiment] table here. The reduced set serves both
    // calls below, so a key added to RUN_TABLE_KEYS is accepted in [baseline] too unless it is
    // erased here.
    keys.erase("threads");
    refuse_unknown_keys(table, "baseline", keys);
    read_run_table(table, "baseline", path, keys, s.baseline);
    // The dereference relies on this flag being set only when start_prices is in the table.
    if (s.baseline.start_from_previous)
        toml_bad(*table.get("start_prices"), "baseline.start_prices",
                 "\"previous\" has no earlier run here; expected [W, R, TAX]");
    // The problem is reported at the set list when there is one, otherwise at the table itself.
    const toml::node* set = table.get("set");
    check_parameters(s.baseline.parameters, set != nullptr ? *set : node, "baseline");
}

// Needs s.baseline already read and checked. names collects the names used so far and is shared by
// the calls for all reforms.
Reform read_reform(const toml::node& node, const ExperimentSettings& s, std::set<std::string>& names) {
    const toml::table& table = table_field(node, "reform");
    refuse_unknown_keys(table, "reform", {"name", "subsidy", "set", "owner_capital"});
    const toml::node& name_node = required_field(table, node, "reform", "name");
    // Starts from the baseline's parameters, subsidy and run settings, so a reform states only
    // what it changes.
    Reform r{string_field(name_node, "reform.name"), s.baseline.parameters, s.baseline.subsidy, s.baseline.run};
    if (!fit_name(r.name))
        toml_bad(name_node, "reform.name",
                 "\"" + r.name + "\": 1 to 64 letters, digits, spaces (not at either end) and _ . + = -");
    // insert reports false in second when the name is already there. The comparison is exact, so
    // "A" and "a" are two different reforms.
    if (!names.insert(r.name).second) toml_bad(name_node, "reform.name", "\"" + r.name + "\" names two reforms");
    const std::string field = "reform \"" + r.name + "\"";
    // The run table's own reading, for the keys a reform may change.
    RunTable changed{r.parameters, r.subsidy, r.run, false, 0};
    // changed goes in filled with the baseline's values, and the key list leaves out name, which
    // was read above. The three results are then copied back into the reform.
    read_run_table(table, field, s.path, {"subsidy", "set", "owner_capital"}, changed);
    r.parameters = changed.parameters;
    r.subsidy = changed.subsidy;
    r.run = changed.run;
    const toml::node* set = table.get("set");
    // Checked again after the changes, because values that are each allowed can still conflict
    // with the baseline's others.
    check_parameters(r.parameters, set != nullptr ? *set : node, field);
    return r;
}

} // namespace

// Returns a changed copy; k = 0 gives the parameters as they are.
Parameters at_seed_offset(const Parameters& parameters, int k) {
    Parameters p = parameters;
    p.simulation.seed_offset += k;
    return p;
}

std::string read_experiment_file(const std::string& path, ExperimentSettings& settings) {
    std::string text;
    toml::table document;
    const std::string problem = read_toml_file(path, "an experiment file", text, document);
    if (!problem.empty()) return problem;
    ExperimentSettings s;
    s.path = path;
    s.text = text;
    try {
        // Unknown tables are refused before anything is read, so a misspelt [experimnt] is
        // reported instead of silently leaving the defaults.
        for (auto&& [key, value] : document) {
            const std::string name(key.str());
            if (name != "experiment" && name != "baseline" && name != "reform") toml_bad(value, name, "unknown table");
        }
        if (const toml::node* at = document.get("experiment")) read_settings(*at, s);
        const toml::node* baseline = document.get("baseline");
        if (baseline == nullptr) throw TomlBadInput{1, "baseline: missing ([baseline] with the economy to compare with)"};
        read_baseline(*baseline, path, s);
        // The last seed offset keeps every seed in its range, as the first does.
        const Parameters last = at_seed_offset(s.baseline.parameters, s.seed_offsets - 1);
        const std::string seeds = parameters_problem(last);
        if (!seeds.empty()) {
            const toml::node* at = document.get("experiment");
            throw TomlBadInput{at != nullptr ? toml_line(*at) : 1,
                               "experiment.seed_offsets: " + std::to_string(s.seed_offsets) + " offsets from " +
                                   std::to_string(s.baseline.parameters.simulation.seed_offset) + ": " + seeds};
        }
        const toml::node* reforms = document.get("reform");
        if (reforms == nullptr) throw TomlBadInput{1, "reform: no reform ([[reform]] tables, each with its name)"};
        const auto* list = reforms->as_array();
        // A single [reform] table is not an array, so list is null and the message names the
        // expected form.
        if (list == nullptr || !list->is_array_of_tables()) toml_bad(*reforms, "reform", "expected [[reform]] tables");
        std::set<std::string> names;
        // Reforms keep the order of the file.
        for (const toml::node& entry : *list) s.reforms.push_back(read_reform(entry, s, names));
        if (s.reforms.empty()) toml_bad(*reforms, "reform", "no reform");
    } catch (const TomlBadInput& failure) {
        return bad_input_line(path, failure);
    }
    // What --resume compares: the file and the baseline's parameters as the model reads them
    // (the parameter file it names included); the reforms follow from both.
    s.identity = fnv1a_64(text + '\0' + canonical_parameters(s.baseline.parameters));
    settings = s;
    return "";
}
