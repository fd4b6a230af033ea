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

#include <string>
#include <vector>

#include "model/run/stages.h"

// args without the program name; stages: the model's own unless a test plants others.
int run_experiment_program(const std::vector<std::string>& args);
int run_experiment_program(const std::vector<std::string>& args, const ModelStages& stages);
