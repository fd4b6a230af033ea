// household's experiment: household_experiment FILE [--out DIR [--resume]]
// [--threads N] run in this process, through the program's entry with its words
// handed to the caller (the progress lines to a Python callable, the one line of a
// refusal or failure returned) and its result returned as tables; without an
// output folder nothing is logged or written.
#pragma once

#include <pybind11/pybind11.h>

void bind_experiment(pybind11::module_& module);
