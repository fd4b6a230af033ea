// household's estimate: household_estimate FILE --out DIR run in this process,
// its program entry called as the program's main calls it, with the model's
// stages made interruptible. Its lines on standard error go to the caller's
// progress callable (or standard error); its last line is the error raised.
#pragma once

#include <pybind11/pybind11.h>

void bind_estimate(pybind11::module_& module);
