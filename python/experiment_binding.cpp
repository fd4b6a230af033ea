#include "python/experiment_binding.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "experiment/experiment_outputs.h"
#include "experiment/experiment_program.h"
#include "experiment/experiment_summary.h"
#include "program_base/model_stages.h"
#include "python/drawing_turns.h"
#include "python/interruptible_stages.h"
#include "python/model_call.h"

namespace py = pybind11;

namespace {

// The finished experiment's tables: the texts of its files and of the summary.
struct ExperimentTables {
    bool finished = false;
    std::string comparison, welfare, summary, economies;
    bool all_settled = false, all_within_tolerance = false;
    int rescaled_solves = 0, rescaled_replayed = 0;
};

// The program's status, its line of refusal or failure (empty if none) and, when it
// finished, its tables (else None).
py::tuple experiment(const std::vector<std::string>& arguments, const py::object& on_line) {
    ModelCall call(on_line);
    const ModelStages stages = interruptible_stages(taking_turns_at_draws(model_stages()), [&call] { call.check(); });
    std::string failure;
    ExperimentTables tables;
    ExperimentCaller caller;
    caller.say = [&call](const std::string& line) { call.say(line); };
    caller.fail = [&failure](const std::string& line, bool) { failure = line; };
    caller.finished = [&tables](const ExperimentSettings& settings, const ExperimentResult& result) {
        tables.finished = true;
        tables.comparison = comparison_csv(result, settings.seed_offsets);
        tables.welfare = welfare_csv(result, settings.seed_offsets);
        tables.summary = summary_csv(summary_rows(settings, result));
        tables.economies = economies_csv(settings, result);
        tables.all_settled = result.all_settled;
        tables.all_within_tolerance = result.all_within_tolerance;
        tables.rescaled_solves = result.rescaled_solves;
        tables.rescaled_replayed = result.rescaled_replayed;
    };
    caller.out_optional = true;
    int status = 1;
    // The program picks its team (--threads, the file's, else the runtime's default,
    // which this thread knows) and judges its own memory.
    call.run(team_size(0), 0, [&] { status = run_experiment_program(arguments, stages, caller); });
    if (!tables.finished) return py::make_tuple(status, failure, py::none());
    py::dict out;
    out["comparison"] = tables.comparison;
    out["welfare"] = tables.welfare;
    out["summary"] = tables.summary;
    out["economies"] = tables.economies;
    out["all_settled"] = tables.all_settled;
    out["all_within_tolerance"] = tables.all_within_tolerance;
    out["rescaled_solves"] = tables.rescaled_solves;
    out["rescaled_replayed"] = tables.rescaled_replayed;
    return py::make_tuple(status, failure, out);
}

} // namespace

void bind_experiment(py::module_& m) {
    m.def("_experiment", &experiment, py::arg("arguments"), py::arg("progress"));
}
