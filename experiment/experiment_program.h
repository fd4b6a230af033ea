// household_experiment from its arguments to its exit status:
//   0   every output written; every baseline and reform settled in its equilibrium
//       and every re-optimised consumption equivalent is within the tolerance
//   1   the experiment could not finish (the log or an output cannot be written,
//       memory, a task's economy missing from the log); the log keeps every economy solved
//   2   every output written, but an equilibrium did not settle or an equivalent is
//       not within the tolerance (the files and the summary say which)
//   64  a bad command line or experiment file, a refused output folder or log: one
//       line, before any model run
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "experiment/experiment_file.h"
#include "experiment/experiment_run.h"
#include "model/run/stages.h"

// Where the program's words go and what it gives back. The program itself prints on
// standard error; a caller in this process (the Python module) takes them here.
struct ExperimentCaller {
    // Each line the program says (an economy or re-solve as it ends, the summary
    // table at the end), without its newline. It may throw to stop the experiment.
    std::function<void(const std::string&)> say;
    // The one line of a refusal or a failure, without the program's name;
    // bad_usage: a bad command line, after which the program names --help.
    std::function<void(const std::string& line, bool bad_usage)> fail;
    // Set: the finished experiment's result, handed over once its files are written.
    std::function<void(const ExperimentSettings&, const ExperimentResult&)> finished;
    // Without --out the experiment runs with nothing logged or written (for a caller
    // that takes the result); otherwise --out is required.
    bool out_optional = false;
};

// The program's own: standard error.
ExperimentCaller standard_error_caller();

// args without the program name; stages: the model's own unless a test plants others.
int run_experiment_program(const std::vector<std::string>& args);
int run_experiment_program(const std::vector<std::string>& args, const ModelStages& stages,
                           const ExperimentCaller& caller);
