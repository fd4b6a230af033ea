#include "program_base/in_process_model.h"

#include <memory>

#include "program_base/discrete_choices.h"
#include "program_base/in_process_runs.h"
#include "report/moments.h"

ModelEvaluation in_process_model(double subsidy, const RunSettings& settings, const ModelStages& stages) {
    // Shared by the copies of the evaluation: one allocation for every run.
    auto runs = std::make_shared<InProcessRuns>(stages);
    return [=](const Parameters& parameters, const Prices* start) {
        RunSettings run = settings;
        if (start != nullptr) {
            run.start = StartChoice::given;
            run.start_prices = *start;
        } else if (run.start == StartChoice::previous) {
            run.start = StartChoice::model;
        }
        // The model (its grids among it) is built anew: it takes microseconds, a solve pass a quarter of a second.
        const RunSummary summary = runs->run(build_model(parameters), subsidy, run);
        ModelOutcome outcome;
        outcome.ended = summary.ended;
        outcome.iterations = summary.ge_iterations;
        outcome.prices = summary.prices;
        outcome.moments = moment_values(summary.moments);
        outcome.choices = choice_codes(runs->state().gen1);
        return outcome;
    };
}
