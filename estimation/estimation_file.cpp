/*
 * Reads an estimation file in TOML into EstimationSettings and refuses it with one message at the
 * first fault. Each table has its own reader, which rejects unknown keys and writes into a shared
 * settings object; a fault is thrown as TomlBadInput and turned into text in read_estimation_file.
 * The order matters: [model] comes before the free parameters, whose default starts come from the
 * base parameters, and the weighting and the targets come before check_targets, which needs both.
 * The caller's settings are assigned at the very end, so a refused file leaves them as they were.
 * The same step hashes the input into the identity by which a log is matched to its estimation.
 */
#include "estimation/estimation_file.h"

#include <cmath>
#include <limits>
#include <set>
#include <toml++/toml.h>

#include "estimation/adding_up.h"
#include "estimation/targets_file.h"
#include "program_base/moment_names.h"
#include "program_base/parameter_file.h"
#include "program_base/run_table.h"
#include "program_base/toml_fields.h"
#include "program_base/toml_reading.h"

namespace {

using BadInput = TomlBadInput;

// [model]: the run's table, as every program's (program_base/run_table.h), without a set list.
void read_model(const toml::node& node, const std::string& path, EstimationSettings& s) {
    const toml::table& model = table_field(node, "model");
    std::set<std::string> keys = RUN_TABLE_KEYS;
    // An estimation has one parameter set, so the shared table's "set" key is taken out and is
    // refused like a misspelled one.
    keys.erase("set");
    refuse_unknown_keys(model, "model", keys);
    RunTable run;
    // The table is read over the settings' present values, so whatever read_run_table leaves alone
    // keeps its default when it is copied back below.
    run.parameters = s.base;
    run.subsidy = s.subsidy;
    run.run = s.run;
    read_run_table(model, "model", path, keys, run);
    s.base = run.parameters;
    s.subsidy = run.subsidy;
    s.run = run.run;
    s.start_from_previous = run.start_from_previous;
    s.threads = run.threads;
}

// A bound or start as the parameter's own value: a float parameter's double rounded once.
double own_value(const ParameterField& f, double value) {
    // For a single-precision parameter 0.1 becomes about 0.1000000015, the value that the model
    // will hold. Comparing bounds and start after this rounding means that two bounds differing
    // only beyond float precision count as equal and are refused.
    return f.type == ElementType::single ? static_cast<double>(static_cast<float>(value)) : value;
}

// Turns each [[free]] table into a FreeParameter. It must run after read_model, because a
// parameter without a start begins at its value in s.base.
void read_free(const toml::node& node, EstimationSettings& s) {
    const auto* list = node.as_array();
    // A single [free] table is not an array and is refused here, as is a list that holds anything
    // other than tables.
    if (list == nullptr || !list->is_array_of_tables()) toml_bad(node, "free", "expected [[free]] tables");
    std::set<std::string> seen;
    for (const toml::node& entry : *list) {
        const toml::table& free = table_field(entry, "free");
        refuse_unknown_keys(free, "free", {"name", "start", "lower", "upper"});
        const toml::node& name_node = required_field(free, entry, "free", "name");
        const std::string name = string_field(name_node, "free.name");
        const ParameterField* f = find_parameter(name);
        // Refused in turn: an unknown name, an integer, which cannot take the small steps of a
        // search or a derivative, an array, and a repeat. Only a scalar gets past this, so reading
        // element 0 of the base below gives the whole parameter.
        if (f == nullptr) toml_bad(name_node, "free.name", "unknown parameter " + name);
        if (f->type == ElementType::integer) toml_bad(name_node, "free.name", name + " is an integer and may not be free");
        if (f->rows != 0) toml_bad(name_node, "free.name", name + " is an array and may not be free");
        // insert reports false in its second member when the name is already in the set. A repeat
        // would give one parameter two places in the search, with two sets of bounds.
        if (!seen.insert(name).second) toml_bad(name_node, "free.name", name + " is free twice");
        const toml::node& lower_node = required_field(free, entry, "free", "lower");
        const toml::node& upper_node = required_field(free, entry, "free", "upper");
        // The start is the base value until the optional key replaces it; both bounds are required
        // and are rounded to the parameter's own type.
        FreeParameter p{name, f, f->element(s.base, 0), own_value(*f, finite_number_field(lower_node, name + ": lower")),
                        own_value(*f, finite_number_field(upper_node, name + ": upper"))};
        const toml::node* start_node = free.get("start");
        if (start_node != nullptr) p.start = own_value(*f, finite_number_field(*start_node, name + ": start"));
        // The range is an interval, so bounds within it keep every value between them within it too.
        for (const auto& [value, at, what] : {std::tuple<double, const toml::node*, const char*>{p.lower, &lower_node, "lower"},
                                             {p.upper, &upper_node, "upper"}}) {
            // Checked on the rounded bounds, and the message points at the bound that is at fault.
            // The start needs no such test, since it is held between the bounds below.
            if (!f->range.holds(value))
                toml_bad(*at, name + ": " + what, "must be " + f->range.text() + " as the parameter, not " + shown_number(value));
        }
        if (!(p.lower < p.upper))
            toml_bad(upper_node, name + ": upper", "the bounds are inverted or equal: lower " + shown_number(p.lower) + ", upper " +
                                                   shown_number(p.upper));
        // Both ends are allowed. The default start can fail too: a base value of 0.95 with bounds
        // 0.2 and 0.9 is refused although the file gives no start, and the message then points at
        // the name.
        if (!(p.start >= p.lower && p.start <= p.upper))
            toml_bad(start_node != nullptr ? *start_node : name_node, name + ": start",
                shown_number(p.start) + " is outside the bounds [" + shown_number(p.lower) + ", " + shown_number(p.upper) + "]");
        // The order of the tables in the file becomes the parameter index j used for estimates,
        // standard errors and profiles.
        s.free.push_back(p);
    }
    if (s.free.empty()) toml_bad(node, "free", "no free parameter");
}

// [targets]: the file and the observations; each weight.<moment> is applied after the file is read.
void read_targets(const toml::node& node, const std::string& path, EstimationSettings& s, std::string& targets_text,
                  std::string& file_problem, std::vector<std::pair<const toml::node*, std::string>>& weights) {
    const toml::table& targets = table_field(node, "targets");
    refuse_unknown_keys(targets, "targets", {"file", "observations", "weight"});
    const toml::node& observations = required_field(targets, node, "targets", "observations");
    s.observations = finite_number_field(observations, "targets.observations");
    if (!(s.observations > 0)) toml_bad(observations, "targets.observations", "must be > 0, not " + shown_number(s.observations));
    // The weights are only collected here, since a moment can be matched to its target once the
    // targets file is read. The list holds pointers into the parsed document, which must therefore
    // live until check_targets is done.
    if (const toml::node* at = targets.get("weight")) {
        for (auto&& [key, value] : table_field(*at, "targets.weight"))
            weights.push_back({&value, std::string(key.str())});
    }
    const toml::node& file_node = required_field(targets, node, "targets", "file");
    const std::string file = string_field(file_node, "targets.file");
    if (file.empty()) toml_bad(file_node, "targets.file", "empty path");
    // A fault in the targets file comes back as text and is not thrown: a thrown one would be
    // reported under the estimation file's path, and the caller returns this one as it stands.
    file_problem = read_targets_file(beside_input_file(path, file), s.targets, targets_text);
}

void read_weighting(const toml::node& node, EstimationSettings& s, std::size_t& seed_offsets_line) {
    const toml::table& weighting = table_field(node, "weighting");
    // The line to blame if optimal weighting finds too few runs: the table's own, until the
    // seed_offsets key is found and gives a closer one.
    seed_offsets_line = toml_line(node);
    refuse_unknown_keys(weighting, "weighting", {"kind", "seed_offsets"});
    if (const toml::node* at = weighting.get("kind")) {
        static const WeightingKind kinds[] = {WeightingKind::identity, WeightingKind::diagonal, WeightingKind::optimal};
        s.weighting = choice_field(*at, "weighting.kind", kinds, weighting_name);
    }
    if (const toml::node* at = weighting.get("seed_offsets")) {
        // Two is the least number of runs from which a covariance can be estimated; optimal
        // weighting asks for more, in check_targets. The upper limit keeps the cast to int exact,
        // as do the limits of the other whole numbers here.
        s.seed_offsets = static_cast<int>(whole_number_field(*at, "weighting.seed_offsets", 2, 100000));
        seed_offsets_line = toml_line(*at);
    }
}

void read_optimizer(const toml::node& node, EstimationSettings& s) {
    const toml::table& optimizer = table_field(node, "optimizer");
    refuse_unknown_keys(optimizer, "optimizer", {"algorithm", "max_evaluations", "xtol_rel", "ftol_abs", "penalty"});
    if (const toml::node* at = optimizer.get("algorithm")) {
        static const Algorithm algorithms[] = {Algorithm::bobyqa, Algorithm::nelder_mead, Algorithm::subplex};
        s.algorithm = choice_field(*at, "optimizer.algorithm", algorithms, algorithm_name);
    }
    if (const toml::node* at = optimizer.get("max_evaluations"))
        s.max_evaluations = static_cast<int>(whole_number_field(*at, "optimizer.max_evaluations", 1, 100000000));
    // Reads an optional tolerance into the setting it is given. A missing key leaves the default,
    // and 0 is accepted, unlike for the penalty below.
    const auto non_negative = [&](const char* key, double& value) {
        if (const toml::node* at = optimizer.get(key)) {
            value = finite_number_field(*at, std::string("optimizer.") + key);
            if (!(value >= 0)) toml_bad(*at, std::string("optimizer.") + key, "must be >= 0, not " + shown_number(value));
        }
    };
    non_negative("xtol_rel", s.xtol_rel);
    non_negative("ftol_abs", s.ftol_abs);
    if (const toml::node* at = optimizer.get("penalty")) {
        s.penalty = finite_number_field(*at, "optimizer.penalty");
        if (!(s.penalty > 0)) toml_bad(*at, "optimizer.penalty", "must be > 0, not " + shown_number(s.penalty));
    }
}

void read_multistart(const toml::node& node, EstimationSettings& s) {
    const toml::table& multistart = table_field(node, "multistart");
    refuse_unknown_keys(multistart, "multistart", {"points", "local_searches"});
    // Required once the table is there, though the table itself may be left out, in which case the
    // defaults of the settings hold.
    const toml::node& points = required_field(multistart, node, "multistart", "points");
    s.sobol_points = static_cast<int>(whole_number_field(points, "multistart.points", 1, 1000000));
    s.local_searches = 1;
    // The limit is the number of points just read, so points must be read first: with 100 points,
    // 101 local searches are refused.
    if (const toml::node* at = multistart.get("local_searches"))
        s.local_searches = static_cast<int>(whole_number_field(*at, "multistart.local_searches", 1, s.sobol_points));
}

void read_standard_errors(const toml::node& node, EstimationSettings& s) {
    const toml::table& errors = table_field(node, "standard_errors");
    refuse_unknown_keys(errors, "standard_errors",
                        {"relative_steps", "covariance", "steps_bound", "single_moment_share", "stated_ratio"});
    if (const toml::node* at = errors.get("covariance")) {
        static const SandwichCovariance sources[] = {SandwichCovariance::estimate, SandwichCovariance::start,
                                                     SandwichCovariance::simulated};
        s.covariance = choice_field(*at, "standard_errors.covariance", sources, sandwich_covariance_name);
    }
    if (const toml::node* at = errors.get("relative_steps")) {
        const auto* steps = at->as_array();
        // There are exactly two because everything downstream works with a pair: each step gives
        // its own Jacobian and standard errors, and the two are then compared.
        if (steps == nullptr || steps->size() != 2) toml_bad(*at, "standard_errors.relative_steps", "expected two numbers");
        for (std::size_t i = 0; i < 2; ++i) {
            const double step = finite_number_field((*steps)[i], "standard_errors.relative_steps");
            if (!(step > 0 && step <= 0.5))
                toml_bad((*steps)[i], "standard_errors.relative_steps", "each must be in (0, 0.5], not " + shown_number(step));
            // The order in the file is kept, so the first number belongs to step 1 of the
            // diagnostics and to the first column of the summary.
            s.relative_steps[i] = step;
        }
    }
    if (const toml::node* at = errors.get("steps_bound")) {
        s.steps_bound = finite_number_field(*at, "standard_errors.steps_bound");
        // The difference is at most 1: a bound of 1 flags nothing.
        if (!(s.steps_bound > 0 && s.steps_bound <= 1))
            toml_bad(*at, "standard_errors.steps_bound", "must be in (0, 1], not " + shown_number(s.steps_bound));
    }
    if (const toml::node* at = errors.get("single_moment_share")) {
        s.single_moment_share = finite_number_field(*at, "standard_errors.single_moment_share");
        // A share is at most 1: a bound of 1 flags only a parameter that moves no target.
        if (!(s.single_moment_share > 0 && s.single_moment_share <= 1))
            toml_bad(*at, "standard_errors.single_moment_share",
                     "must be in (0, 1], not " + shown_number(s.single_moment_share));
    }
    if (const toml::node* at = errors.get("stated_ratio")) {
        s.stated_ratio = finite_number_field(*at, "standard_errors.stated_ratio");
        if (!(s.stated_ratio > 1))
            toml_bad(*at, "standard_errors.stated_ratio", "must be > 1, not " + shown_number(s.stated_ratio));
    }
}

void read_polish(const toml::node& node, EstimationSettings& s) {
    const toml::table& polish = table_field(node, "polish");
    refuse_unknown_keys(polish, "polish", {"initial_step", "resolution", "max_evaluations"});
    if (const toml::node* at = polish.get("initial_step")) {
        s.polish_step = finite_number_field(*at, "polish.initial_step");
        // Zero is inside the range on purpose, as the way to switch the polish off.
        if (!(s.polish_step >= 0 && s.polish_step <= 0.5))
            toml_bad(*at, "polish.initial_step", "must be in [0, 0.5] (0: no polish), not " + shown_number(s.polish_step));
    }
    if (const toml::node* at = polish.get("max_evaluations"))
        s.polish_max_evaluations = static_cast<int>(whole_number_field(*at, "polish.max_evaluations", 1, 100000000));
    // Fetched outside the if because the last check needs it again, to point at the key when the
    // file has one and at the table when it has not.
    const toml::node* at = polish.get("resolution");
    if (at != nullptr) {
        s.polish_resolution = finite_number_field(*at, "polish.resolution");
        if (!(s.polish_resolution > 0))
            toml_bad(*at, "polish.resolution", "must be > 0, not " + shown_number(s.polish_resolution));
    }
    // Run after both keys, and also when one or both come from the defaults: lowering only
    // initial_step can put it below the default resolution. A step of 0.01 with a resolution of
    // 0.02 is refused, equal values pass, and with a step of 0 there is no polish and nothing to
    // compare.
    if (s.polish_step > 0 && !(s.polish_resolution <= s.polish_step))
        toml_bad(at != nullptr ? *at : node, "polish.resolution",
                 shown_number(s.polish_resolution) + " is above the initial step " + shown_number(s.polish_step));
}

void read_profiles(const toml::node& node, EstimationSettings& s) {
    const toml::table& profiles = table_field(node, "profiles");
    refuse_unknown_keys(profiles, "profiles", {"points", "spacing"});
    if (const toml::node* at = profiles.get("points")) {
        s.profile_points = static_cast<int>(whole_number_field(*at, "profiles.points", 0, 1000));
        // Ten points mean five on each side of the estimate, so an odd number cannot be split.
        // Zero is even and passes, for no profiles.
        if (s.profile_points % 2 != 0)
            toml_bad(*at, "profiles.points", "must be even (half on each side), not " + std::to_string(s.profile_points));
    }
    if (const toml::node* at = profiles.get("spacing")) {
        s.profile_spacing = finite_number_field(*at, "profiles.spacing");
        if (!(s.profile_spacing > 0 && s.profile_spacing <= 0.5))
            toml_bad(*at, "profiles.spacing", "must be in (0, 0.5], not " + shown_number(s.profile_spacing));
    }
}

// What the weighting needs of the targets, and the explicit weights.
void check_targets(EstimationSettings& s, const std::string& targets_path,
                   const std::vector<std::pair<const toml::node*, std::string>>& weights, std::size_t seed_offsets_line) {
    // Explicit weights go first, so that the loop over the targets can tell which of them still
    // lack one. An unknown moment and a known one that is not targeted get different messages.
    for (const auto& [at, moment] : weights) {
        const std::string field = "targets.weight." + moment;
        const double w = finite_number_field(*at, field);
        if (!(w > 0 && w <= LARGEST_WEIGHT))
            toml_bad(*at, field, "must be > 0 and at most 1e200, where the objective stays finite, not " + shown_number(w));
        // Optimal weights come from a covariance of the moments, so an explicit weight would
        // contradict them and is refused, not ignored.
        if (s.weighting == WeightingKind::optimal) toml_bad(*at, field, "optimal weighting takes no explicit weights");
        if (moment_index(moment) < 0) toml_bad(*at, field, "unknown moment " + moment);
        // The name must match a moment that the targets file holds; the pointer stays null when
        // none does.
        Target* target = nullptr;
        for (Target& t : s.targets)
            if (moment_names()[t.moment] == moment) target = &t;
        if (target == nullptr) toml_bad(*at, field, "no target for the moment " + moment);
        target->weight = w;
    }
    for (std::size_t i = 0; i < s.targets.size(); ++i) {
        Target& t = s.targets[i];
        // NaN marks a target without a weight, so an explicit one set above is kept, whatever the
        // weighting. This also means that such a target needs no standard error under diagonal
        // weighting.
        if (!std::isnan(t.weight)) continue;
        // For identity weighting 1 is the weight itself. For optimal weighting it merely replaces
        // the NaN, because the covariance to be inverted takes model runs and is not known while
        // the file is read.
        if (s.weighting == WeightingKind::identity || s.weighting == WeightingKind::optimal) {
            t.weight = 1.0;
            continue;
        }
        const std::string where = targets_path + ":" + std::to_string(t.line) + ": " + moment_names()[t.moment] + ": ";
        // The fault lies in the targets file, so the message carries that file's path and line
        // itself and the line number of the estimation file is given as 0.
        if (std::isnan(t.standard_error))
            throw BadInput{0, where + "no standard_error and no explicit weight (targets.weight." + moment_names()[t.moment] +
                                  ") for diagonal weighting"};
        // Refused because the division below would give an infinite weight, and with it an
        // objective that says nothing.
        if (t.standard_error == 0)
            throw BadInput{0, where + "a standard_error of 0 gives no diagonal weight"};
        // A standard error of 0.02 gives 1 / 0.0004 = 2500, so a moment known twice as precisely
        // counts four times as much.
        t.weight = 1.0 / (t.standard_error * t.standard_error); // w = 1/se^2
    }
    if (s.weighting != WeightingKind::optimal) return;
    // The inverse of a covariance estimated from n runs of M moments overstates the
    // inverse by (n - 1)/(n - M - 2) on average; it is corrected, but with a factor
    // above 2 its spread makes it unusable: n >= 2M + 3.
    const int m = static_cast<int>(s.targets.size());
    // With 10 targets the least is 23 runs, where the factor is 22 / 11 = 2; with 22 runs it would
    // be 21 / 10 = 2.1.
    if (s.seed_offsets < 2 * m + 3)
        throw BadInput{seed_offsets_line, "weighting.seed_offsets: optimal weighting of " + std::to_string(m) +
                                              " targets needs at least " + std::to_string(2 * m + 3) +
                                              " runs (2 x targets + 3) for a usable inverse of their covariance, not " +
                                              std::to_string(s.seed_offsets)};
    // Shares that sum to one make one moment a linear function of the others, so their covariance
    // has no inverse. Leaving out a single member is enough: a group of three with two of them
    // targeted passes.
    for (const std::vector<int>& group : adding_up_groups()) {
        const Target* last = nullptr;
        std::size_t held = 0;
        for (const Target& t : s.targets)
            for (int moment : group)
                if (t.moment == moment) {
                    ++held;
                    // Keeps the group's target furthest down the targets file, so that the message
                    // names the line which completed the group.
                    if (last == nullptr || t.line > last->line) last = &t;
                }
        if (held == group.size())
            throw BadInput{0, targets_path + ":" + std::to_string(last->line) + ": " + moment_names()[last->moment] +
                                  ": optimal weighting of the whole group " + group_text(group) +
                                  ", which sums to one in every run: their covariance is singular; leave one of "
                                  "them out"};
    }
}

} // namespace

// These names are also the spellings that choice_field is given for weighting.kind, so changing
// one changes which files can be read. The same holds for the two functions below.
const char* weighting_name(WeightingKind kind) {
    switch (kind) {
    case WeightingKind::identity: return "identity";
    case WeightingKind::diagonal: return "diagonal";
    case WeightingKind::optimal: return "optimal";
    }
    // Reached by no listed kind; it gives the function a value on every path.
    return "";
}

const char* sandwich_covariance_name(SandwichCovariance covariance) {
    switch (covariance) {
    case SandwichCovariance::estimate: return "estimate";
    case SandwichCovariance::start: return "start";
    case SandwichCovariance::simulated: return "simulated";
    }
    return "";
}

// The file's spelling is "nelder-mead", with a hyphen, unlike the enumerator.
const char* algorithm_name(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::bobyqa: return "bobyqa";
    case Algorithm::nelder_mead: return "nelder-mead";
    case Algorithm::subplex: return "subplex";
    }
    return "";
}

// Returns an empty string on success and otherwise one message. Settings are read into a local
// object, so the caller's are untouched by a file that fails halfway.
std::string read_estimation_file(const std::string& path, EstimationSettings& settings) {
    std::string file_text;
    toml::table document;
    const std::string problem = read_toml_file(path, "an estimation file", file_text, document);
    if (!problem.empty()) return problem;
    EstimationSettings s;
    s.path = path;
    // The text is kept as read and also enters the identity below, so even an edited comment makes
    // a different estimation. There the parts are joined with a zero byte, so that text moved from
    // the end of one to the start of the next changes the hash, and the base parameters are
    // included because a changed default would not show in the file.
    s.text = file_text;
    std::string targets_text, nested_problem, targets_path;
    std::vector<std::pair<const toml::node*, std::string>> weights;
    try {
        // Unknown tables are refused before any is read: a misspelled optional table would
        // otherwise be passed over and its defaults used without a word.
        for (auto&& [key, value] : document) {
            const std::string name(key.str());
            if (name != "model" && name != "free" && name != "targets" && name != "weighting" && name != "optimizer" &&
                name != "multistart" && name != "standard_errors" && name != "polish" && name != "profiles")
                toml_bad(value, name, "unknown table");
        }
        if (const toml::node* at = document.get("model")) read_model(*at, path, s);
        // Stands when the file has no [weighting] table; read_weighting replaces it otherwise.
        std::size_t seed_offsets_line = 1;
        if (const toml::node* at = document.get("weighting")) read_weighting(*at, s, seed_offsets_line);
        if (const toml::node* at = document.get("optimizer")) read_optimizer(*at, s);
        if (const toml::node* at = document.get("multistart")) read_multistart(*at, s);
        if (const toml::node* at = document.get("standard_errors")) read_standard_errors(*at, s);
        if (const toml::node* at = document.get("polish")) read_polish(*at, s);
        if (const toml::node* at = document.get("profiles")) read_profiles(*at, s);
        const toml::node* free = document.get("free");
        if (free == nullptr) throw BadInput{1, "free: no free parameter ([[free]] tables)"};
        read_free(*free, s);
        const toml::node* targets = document.get("targets");
        if (targets == nullptr) throw BadInput{1, "targets: missing ([targets] with file and observations)"};
        read_targets(*targets, path, s, targets_text, nested_problem, weights);
        if (!nested_problem.empty()) return nested_problem;
        // The same path that read_targets opened, needed again for messages. The get cannot give
        // null here, since read_targets has already refused a table without "file".
        targets_path = beside_input_file(path, string_field(*table_field(*targets, "targets").get("file"), "targets.file"));
        // Last of the checks, because it needs the kind of weighting, the number of runs, the
        // targets and the explicit weights together.
        check_targets(s, targets_path, weights, seed_offsets_line);
    } catch (const BadInput& failure) {
        return bad_input_line(path, failure);
    }
    // What --resume compares: the file, the targets and the base parameters as the model reads them.
    s.identity = fnv1a_64(file_text + '\0' + targets_text + '\0' + canonical_parameters(s.base));
    // Reached only when every check has passed and the identity is set, so the caller gets
    // complete settings or none.
    settings = s;
    return "";
}
