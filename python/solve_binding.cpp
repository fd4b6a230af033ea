/*
 * Runs one model solve for a Python caller and exposes the outcome as text tables, price tuples
 * and numpy arrays. A solve checks its options, reads the parameters, settles the start prices,
 * runs the stages with interruption checks in between, and returns a shared result that owns the
 * model and the solution. The tables are built anew from that result at each read, while the
 * arrays point straight into its storage and keep the Python object alive. Across calls the
 * process remembers the prices of the latest solve that reached an equilibrium, behind a mutex,
 * and an atomic count of live results.
 */
#include "python/solve_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "model/run/not_an_equilibrium.h"
#include "model/run/run_sequence.h"
#include "panel/panel_text.h"
#include "program_base/model_stages.h"
#include "program_base/moment_names.h"
#include "program_base/parameter_file.h"
#include "program_base/people_outputs.h"
#include "program_base/results_table.h"
#include "python/drawing_turns.h"
#include "python/interruptible_stages.h"
#include "python/model_call.h"
#include "python/parameters_binding.h"
#include "report/moments.h"

namespace py = pybind11;

namespace {

// How many results hold a solution: each result counts itself while it lives, so
// that a test sees a result's memory go with it without reading the allocator.
std::atomic<long> live_results{0};
struct LiveResult {
    LiveResult() { ++live_results; }
    // A copy is destroyed like any other object and lowers the count then, so it has to raise it
    // here. Declaring this also removes the implicit move, so a move counts as a copy.
    LiveResult(const LiveResult&) { ++live_results; }
    // Assignment neither creates nor ends an object, so the count stays as it is.
    LiveResult& operator=(const LiveResult&) = default;
    ~LiveResult() { --live_results; }
};

// One run and what it leaves: its record, the solution it ended with, the people.
struct ModelResult {
    // Counts from construction, so a solve still running is already included, and one that throws
    // is uncounted when its result is released.
    LiveResult counted;
    Parameters parameters;
    double subsidy = 0;
    RunSettings settings; // with the start the run took, as its rows say
    std::string parameters_hash;
    RunSummary summary;
    std::vector<std::string> warnings;
    std::unique_ptr<Model> model; // built from the parameters; the people's tables read it
    // Owns the storage that the numpy views point into, so it must stay in place, unresized, for
    // as long as the result lives.
    std::unique_ptr<RunState> state;
};

// With start_prices="previous": where the latest solve of this process settled.
std::mutex latest_mutex;
// Empty until a solve passes is_equilibrium. Shared by all solves of the process whatever their
// parameters or subsidy, and read or written only under latest_mutex.
std::optional<Prices> latest_settled;

// The options as household_model reads them: the program's own reader judges each.
CommandLine read_options(const std::vector<std::string>& arguments) {
    // Refused before the parse, since a solve has no way to answer them; only an argument that is
    // exactly one of these words matches.
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "--version") throw py::value_error(argument + ": not an option of a solve");
    CommandLine command = parse_command_line(arguments);
    if (command.action == CommandLine::Action::bad) throw py::value_error(command.problem);
    // An empty list is refused as well as a longer one, because solve takes front() without
    // another check.
    if (command.options.subsidies.size() != 1) throw py::value_error("--subsidies: a solve takes one subsidy");
    return command;
}

// Replaces the choice "previous" by a concrete one, so that the run and its record never depend on
// what a later solve stores. Other choices pass through unchanged.
RunSettings resolved_start(RunSettings settings) {
    if (settings.start != StartChoice::previous) return settings;
    std::lock_guard<std::mutex> lock(latest_mutex);
    // After a solve that settled, the start becomes "given" with that solve's prices; in a process
    // where none has settled yet it becomes "model" and start_prices is left alone.
    settings.start = latest_settled ? StartChoice::given : StartChoice::model;
    if (latest_settled) settings.start_prices = *latest_settled;
    return settings;
}

// Runs the model; the progress lines go to on_line on the caller's thread.
std::shared_ptr<ModelResult> solve(const py::handle& given, const std::vector<std::string>& arguments,
                                   const py::object& on_line) {
    const CommandLine command = read_options(arguments);
    auto result = std::make_shared<ModelResult>();
    result->parameters = parameters_from(given);
    result->subsidy = command.options.subsidies.front();
    const RunSettings settings = resolved_start(command.options.run);
    // The result keeps its own version of the settings, completed from the parameters, for run
    // ids, table rows and start_prices; the run below receives the plain settings. The parameters
    // must be read before this point.
    result->settings = with_parameters_start(settings, start_of(result->parameters));
    result->parameters_hash = parameters_hash(result->parameters);
    // Declared before the stages and the observer, whose lambdas hold it by reference and call it
    // during the run.
    ModelCall call(on_line);
    const ModelStages stages = interruptible_stages(taking_turns_at_draws(model_stages()), [&call] { call.check(); });
    call.run(team_size(command.options.threads), result->parameters.simulation.population, [&] {
        RunObserver observer;
        observer.progress = [&call](const std::string& line) { call.say(line); };
        // A further check at the end of each iteration, besides those wrapped around the stages.
        observer.iteration_done = [&call](const IterationRecord&) { call.check(); };
        // Nothing to do here: the moments are read from the summary once the run is over.
        observer.moments_done = [](const Moments&) {};
        observer.warning = [&result](const std::string& line) { result->warnings.push_back(line); };
        try {
            // Both members are filled inside the try, so a failure in build_model or in the run
            // itself releases them together.
            result->state = std::make_unique<RunState>();
            result->model = std::make_unique<Model>(build_model(result->parameters));
            run_with_state(*result->model, result->subsidy, settings, stages, observer, *result->state,
                           result->summary);
        } catch (...) {
            result->state.reset(); // an interrupted run's memory goes at once
            result->model.reset();
            throw;
        }
    });
    // A run that ended any other way still returns its result but leaves the remembered prices
    // untouched, so "previous" starts only from an equilibrium.
    if (is_equilibrium(result->summary)) {
        std::lock_guard<std::mutex> lock(latest_mutex);
        latest_settled = result->summary.prices;
    }
    return result;
}

// Made from the same stored subsidy, settings and hash as the run_id property.
RunLabel label(const ModelResult& r) { return RunLabel{1, r.subsidy, r.settings, r.parameters_hash}; }

std::string path_table(const ModelResult& r) {
    std::string text = std::string(GE_PATH_HEADER) + "\n";
    // One row per recorded iteration; an empty path leaves the header line alone.
    for (const IterationRecord& iteration : r.summary.path) text += ge_path_row(label(r), iteration) + "\n";
    return text;
}

std::string moments_table(const ModelResult& r) {
    return std::string(MOMENTS_HEADER) + "\n" + moments_row(label(r), r.summary) + "\n";
}

// Rebuilds the people from the kept model and state at each call, so reading panel_table and then
// profiles_table does this work twice.
RunPeople people(const ModelResult& r) {
    if (!r.state || !r.model) throw py::value_error("the result holds no run");
    return people_of_run(*r.model, *r.state, r.summary, r.subsidy);
}

// The people's tables as --panel writes them: panel.csv.gz's text and profiles.csv's.
std::string panel_table(const ModelResult& r) {
    const RunPeople of_run = people(r);
    const std::string label = run_id(r.subsidy, r.settings, r.parameters_hash) + ",1";
    std::string text = std::string(PANEL_HEADER) + "\n";
    for_each_panel_row(of_run, [&](const PanelRow& row) { append_panel_line(text, label, row); });
    return text;
}

std::string profiles_table(const ModelResult& r) {
    const std::string label = run_id(r.subsidy, r.settings, r.parameters_hash) + ",1";
    std::string text = std::string(PROFILES_HEADER) + "\n";
    for (const ProfileRow& row : profiles(people(r))) append_profile_line(text, label, row);
    return text;
}

// The order wage, interest rate, tax rate is shared by the prices, updated and start_prices
// properties.
py::tuple prices_tuple(const Prices& p) { return py::make_tuple(p.wage, p.interest_rate, p.tax_rate); }

// A read-only view of count-shaped elements at data, strides in bytes, kept alive by owner.
template <typename Element>
py::array view(const std::vector<py::ssize_t>& shape, const std::vector<py::ssize_t>& strides, const void* data,
               const py::handle& owner) {
    // Given an owner as base, pybind11 wraps the memory without copying and holds a reference to
    // the owner; with no base it would copy the data.
    py::array array(py::dtype::of<Element>(), shape, strides, data, owner);
    // An array over a base that is not itself an array starts out writable, which would let Python
    // change the solution in place.
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

// The shape and byte strides of [period][edu][aEM][aUB][aIB][k] over records of `record` bytes.
std::vector<py::ssize_t> state_shape(int periods) { return {periods, EDU, ABI, ABI, ABI, CAP}; }
// Each stride is the size of everything inside its axis: the last index moves one record, the one
// before it CAP records, so indices (0,0,0,0,1,2) land on record CAP + 2. This needs ABILITY_CELLS
// to equal ABI*ABI*ABI and SOLVER_CELLS to equal EDU times that.
std::vector<py::ssize_t> state_strides(std::size_t record) {
    const auto r = static_cast<py::ssize_t>(record);
    return {SOLVER_CELLS * CAP * r, ABILITY_CELLS * CAP * r, ABI * ABI * CAP * r, ABI * CAP * r, CAP * r, r};
}
// Works on its own copy, so one base shape or stride list can be extended several times.
std::vector<py::ssize_t> with(std::vector<py::ssize_t> v, std::initializer_list<py::ssize_t> more) {
    v.insert(v.end(), more);
    return v;
}

// Six names in the axis order of state_shape and state_strides; nothing checks the match, so
// change them together.
const std::vector<std::string> STATE_DIMS{"period", "education", "employee_ability", "unincorporated_ability",
                                          "incorporated_ability", "capital"};
const std::vector<std::string> ABILITY_DIMS{"employee_ability", "unincorporated_ability", "incorporated_ability"};

std::vector<std::string> dims_with(std::vector<std::string> v, std::initializer_list<const char*> more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Every array's dimension names, outermost first.
py::dict array_dims() {
    // The keys repeat by hand those that arrays() fills in, and an array added there needs its
    // entry here.
    py::dict dims;
    const auto value_dims = dims_with(STATE_DIMS, {"option"});
    const auto next_dims = dims_with(STATE_DIMS, {"option", "income_shock"});
    dims["retirement_value"] = value_dims;
    dims["retirement_next_capital"] = next_dims;
    dims["working_value"] = value_dims;
    dims["working_next_capital"] = next_dims;
    dims["no_college_value"] = dims_with(ABILITY_DIMS, {"capital"});
    // The last two axes are both CAP long, so swapping their names would raise no error;
    // family_capital is the innermost one.
    for (const char* name : {"college_value", "elite_value", "college_next_capital", "elite_next_capital"})
        dims[name] = dims_with(ABILITY_DIMS, {"capital", "family_capital"});
    return dims;
}

// The solution's arrays as the run left them (the working ages' period 6 holds the
// age-50 problem solved again with the transfer), each a view into the result's memory.
py::dict arrays(const py::object& self) {
    // Takes the Python object rather than the C++ result, because the views need that object as
    // their owner; the cast yields a reference, not a copy.
    const ModelResult& r = self.cast<const ModelResult&>();
    if (!r.state) throw py::value_error("the result holds no solution");
    const ModelStorage& s = r.state->storage;
    py::dict out;
    // Values and next-capital indices sit side by side in one record, so both views step by whole
    // records and differ in their start address and inner axes.
    const std::size_t record = sizeof(StateOptions);
    const auto options_views = [&](const std::vector<StateOptions>& states, int periods, const char* value_name,
                                   const char* next_name) {
        const auto shape = state_shape(periods);
        const auto strides = state_strides(record);
        out[value_name] = view<double>(with(shape, {OPTION_SLOTS}), with(strides, {sizeof(double)}),
                                       states.front().value, self);
        // Within a record the next option lies SHOCK indices further on and the next income shock
        // one index further. The data pointer is untyped, so the element type named here must be
        // the member's own.
        out[next_name] = view<CapitalIndex>(with(shape, {OPTION_SLOTS, SHOCK}),
                                            with(strides, {SHOCK * sizeof(CapitalIndex), sizeof(CapitalIndex)}),
                                            states.front().next_capital, self);
    };
    options_views(s.retirement, RETIRE_PERIODS, "retirement_value", "retirement_next_capital");
    options_views(s.working, WORK_PERIODS, "working_value", "working_next_capital");
    const auto d = static_cast<py::ssize_t>(sizeof(double));
    // Plain doubles without a record around them: element (a,b,c,k) is number ((a*ABI + b)*ABI +
    // c)*CAP + k.
    out["no_college_value"] = view<double>({ABI, ABI, ABI, CAP}, {ABI * ABI * CAP * d, ABI * CAP * d, CAP * d, d},
                                           s.no_college_value.data(), self);
    const auto school = static_cast<py::ssize_t>(sizeof(SchoolOptions));
    const std::vector<py::ssize_t> school_shape{ABI, ABI, ABI, CAP, CAP};
    const std::vector<py::ssize_t> school_strides{ABI * ABI * CAP * CAP * school, ABI * CAP * CAP * school,
                                                  CAP * CAP * school, CAP * school, school};
    // The four schooling views share shape and strides; only the field of the first record they
    // start from tells them apart.
    const SchoolOptions& first = s.schooling.front();
    out["college_value"] = view<double>(school_shape, school_strides, &first.college, self);
    out["elite_value"] = view<double>(school_shape, school_strides, &first.elite, self);
    out["college_next_capital"] = view<CapitalIndex>(school_shape, school_strides, &first.college_next, self);
    out["elite_next_capital"] = view<CapitalIndex>(school_shape, school_strides, &first.elite_next, self);
    return out;
}

} // namespace

void bind_solve(py::module_& m) {
    // state_shape has no axis for a solve pass, so a larger ITER stops the build instead of giving
    // views that step wrongly.
    static_assert(ITER == 1, "the arrays' views leave out the solve-pass slot");
    // The holder is the shared_ptr that solve returns. Each array view refers to the Python
    // object, so the solution is freed only when the result and its last view are gone.
    py::class_<ModelResult, std::shared_ptr<ModelResult>>(m, "_Result")
        .def_property_readonly("subsidy", [](const ModelResult& r) { return r.subsidy; })
        .def_property_readonly("parameters", [](const ModelResult& r) { return r.parameters; })
        .def_property_readonly("iterations", [](const ModelResult& r) { return r.summary.ge_iterations; })
        .def_property_readonly("ended", [](const ModelResult& r) { return std::string(loop_end_name(r.summary.ended)); })
        .def_property_readonly("settled", [](const ModelResult& r) { return is_equilibrium(r.summary); })
        .def_property_readonly("prices", [](const ModelResult& r) { return prices_tuple(r.summary.prices); })
        .def_property_readonly("updated", [](const ModelResult& r) { return prices_tuple(r.summary.updated); })
        .def_property_readonly("start_prices", [](const ModelResult& r) { return prices_tuple(r.settings.start_prices); })
        .def_property_readonly("warnings", [](const ModelResult& r) { return r.warnings; })
        .def_property_readonly("run_id", [](const ModelResult& r) {
            return run_id(r.subsidy, r.settings, r.parameters_hash);
        })
        .def_property_readonly("moment_values", [](const ModelResult& r) {
            const auto values = moment_values(r.summary.moments);
            // No owner is passed, so numpy gets a copy; the values are a local that ends with this
            // call.
            return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
        })
        .def_property_readonly("path_table", &path_table)
        .def_property_readonly("moments_table", &moments_table)
        .def_property_readonly("panel_table", &panel_table)
        .def_property_readonly("profiles_table", &profiles_table)
        .def_property_readonly("arrays", &arrays);
    // Entered with the interpreter lock held, which solve needs to read the Python parameters.
    m.def("_solve", &solve, py::arg("parameters"), py::arg("arguments"), py::arg("progress"));
    m.def("_array_dims", &array_dims);
    m.def("_live_results", [] { return live_results.load(); }, "How many results (with their solutions) are alive.");
    m.def("moment_names", [] { return moment_names(); }, "The 28 moments' names, as the columns of moments.csv.");
    // The same header constants that open path_table and moments_table, available without a solve.
    m.def("_ge_path_header", [] { return std::string(GE_PATH_HEADER); });
    m.def("_moments_header", [] { return std::string(MOMENTS_HEADER); });
}
