// household's solve: one complete model run for one subsidy, as the model's
// program makes it (the run entry run_with_state with the model's own stages),
// in this process; its result keeps the run's record and its solution, whose
// value and policy arrays Python reads as read-only views without a copy.
#pragma once

#include <pybind11/pybind11.h>

void bind_solve(pybind11::module_& module);
