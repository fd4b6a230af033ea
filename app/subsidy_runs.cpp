/*
 * Runs the model once per subsidy, in list order, and hands each summary to the outputs asked for.
 * One observer chain serves the whole list: report lines innermost, then the progress display,
 * then the people outputs. The status turns from 0 to 2 once a run misses equilibrium, and later
 * runs still go on.
 */
#include "app/subsidy_runs.h"

#include "app/report_observer.h"
#include "model/run/not_an_equilibrium.h"
#include "model/run/run_sequence.h"
#include "program_base/parameter_file.h"

int run_subsidies(const std::vector<double>& subsidies, const Parameters& parameters, const RunSettings& settings,
                  OutputFile& report, ResultsFiles* results, const ModelStages& stages,
                  ProgressDisplay* progress, PeopleOutputs* people) {
    RunObserver observer = progress != nullptr ? with_progress(report_observer(report), *progress) : report_observer(report);
    if (people != nullptr) observer = with_people_outputs(observer, *people);
    const std::string hash = parameters_hash(parameters);
    int status = 0;
    // Each run's own settings: with --start-prices previous, its start is where the
    // latest earlier run settled, the start of the parameters until one has; its rows say so.
    const bool from_previous = settings.start == StartChoice::previous;
    RunSettings run_settings = settings;
    // The first run has no earlier one to start from, so the model's start stands in.
    if (from_previous) run_settings.start = StartChoice::model;
    for (std::size_t run = 0; run < subsidies.size(); ++run) {
        RunSummary summary;
        if (progress != nullptr)
            progress_run_started(*progress, {static_cast<int>(run) + 1, static_cast<int>(subsidies.size()),
                                             subsidies[run], settings.max_iterations, tolerances_of(parameters)});
        const RunSettings label_settings = with_parameters_start(run_settings, start_of(parameters));
        // Set before the run, because the people outputs are written as it ends, inside the call
        // below.
        if (people != nullptr) people->label = {static_cast<int>(run) + 1, subsidies[run], label_settings, hash};
        try {
            backward_induction(subsidies[run], parameters, run_settings, stages, observer, summary); // the model's run routine
        } catch (...) {
            if (progress != nullptr) progress_run_abandoned(*progress);
            throw;
        }
        if (progress != nullptr) progress_run_ended(*progress, summary);
        if (!is_equilibrium(summary)) status = 2;
        if (results != nullptr)
            write_run_results(*results, static_cast<int>(run) + 1, subsidies[run], label_settings, hash, summary);
        // A run that did not settle leaves the start alone: if run 1 settles and run 2 does not,
        // run 3 starts from run 1's prices.
        if (from_previous && is_equilibrium(summary)) {
            run_settings.start = StartChoice::given;
            run_settings.start_prices = summary.prices;
        }
    }
    return status;
}
