// What a run tells while it runs. The run writes no file and no stream itself:
// it hands its progress lines, each equilibrium iteration, its moments and its
// warnings to an observer, which the program points at standard output, the
// report and standard error (app/report_observer.h).
#pragma once

#include <functional>
#include <string>

#include "model/moment_record.h"
#include "model/run/run_record.h"
#include "model/shape.h"

struct Model;
struct ModelStorage;
struct RunState;

struct RunObserver {
    std::function<void(const std::string& line)> progress;             // "Iteration : 0", "Processing age = 65", ...
    std::function<void(const IterationRecord& iteration)> iteration_done; // its prices in force and their raw update
    std::function<void(const Moments& moments)> moments_done;
    std::function<void(const std::string& line)> warning; // the run is not an equilibrium, and why
    // For the outputs that describe a run's people and policies; the run calls each
    // only when it is set. last_solution: the solution of the last equilibrium
    // iteration, before the age-50 problem is solved again with the transfer;
    // run_finished: everything the run holds once its moments are done.
    std::function<void(const Model& model, const ModelStorage& solution)> last_solution;
    std::function<void(const Model& model, const RunState& state, const RunSummary& summary)> run_finished;
};

// "Processing age = " and the printed age of the period.
inline std::string age_line(int period) { return "Processing age = " + std::to_string(printed_age(period)); }
