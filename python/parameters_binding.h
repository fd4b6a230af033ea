// household.Parameters: the model's parameter set, every parameter by its
// canonical name ("table.key"), read and set through the parameter file's own
// reader, so that a value is refused with the loader's line (as ValueError).
#pragma once

#include <pybind11/pybind11.h>

#include "model/parameters.h"

void bind_parameters(pybind11::module_& module);

// A Python value (a number, a string, a boolean or a sequence of them) as the
// text of one TOML value; TypeError for anything else.
std::string toml_value_text(const pybind11::handle& value);
// The parameters a Python call names: a household.Parameters as it is, a mapping
// of canonical names to values applied to the defaults in order, or None (the defaults).
Parameters parameters_from(const pybind11::handle& given);
