// household_estimate from its arguments to its exit status:
//   0   the estimate and its standard errors at both steps are written
//   1   the estimation could not finish (the log or an output cannot be written,
//       no evaluation is a fit, memory); the log keeps every evaluation made
//   2   the estimate is written, but its standard errors are not given at one
//       step or both, or a check is beyond its bound (the steps' standard errors
//       disagree, a parameter rests on one moment, a targeted moment has a zero row);
//       the reasons on standard error
//   64  a bad command line or estimation file, a refused output folder or log:
//       one line, before any evaluation
#pragma once

#include <string>
#include <vector>

#include "model/run/stages.h"

// args without the program name; stages: the model's own unless a test plants others.
int run_estimate_program(const std::vector<std::string>& args);
int run_estimate_program(const std::vector<std::string>& args, const ModelStages& stages);
