// The parameter file (TOML) and --set: reading, checking and writing a
// parameter set with the field table of model/parameter_table.h. A file may
// set only what it changes; every value is checked strictly: an integer where
// a float is expected is fine, anything else of the wrong type, an unknown
// table or key, an array of the wrong length or nesting, a number that is not
// finite or is outside its range is refused with one line naming it.
#pragma once

#include <string>

#include "model/parameter_table.h"
#include "model/parameters.h"

// Applies the file at path to parameters. Empty when it was read and every
// value holds; otherwise one line "PATH:LINE: table.key: what is wrong" (the
// earliest line with a problem), and parameters are unchanged.
std::string apply_parameter_file(const std::string& path, Parameters& parameters);
// The same for a document already read; path names it in the line.
std::string apply_parameter_text(const std::string& text, const std::string& path, Parameters& parameters);

// Applies one --set NAME=VALUE, VALUE being one TOML value (a number, or an
// array like [0.9,0.9]). Empty when it holds; otherwise one line
// "--set NAME=VALUE: what is wrong", and parameters are unchanged.
std::string apply_parameter_setting(const std::string& setting, Parameters& parameters);
// The same for the parameter `name` (canonical, "table.key") and the text of one
// TOML value: empty when it holds; otherwise what is wrong without the name
// ("unknown parameter", "must be in (0, 1], not 1.2"), and parameters are unchanged.
std::string apply_parameter_value(const std::string& name, const std::string& value, Parameters& parameters);

// Every parameter in force as a TOML file: each with its meaning, unit and
// valid range as comments, the model's shape as comments at the top; a field
// written only when changed (model/parameter_table.h) is left out at its default. Floats are
// written in the shortest form that reads back to the same float through the
// reader (double, then float), checked here, or else as the widened double;
// doubles in the shortest form that reads back to the same double.
std::string parameters_text(const Parameters& parameters);

// The value of one parameter in p as the parameter file writes it: on one line,
// or (multiline) an array of arrays one row per line.
std::string parameter_value_text(const ParameterField& field, const Parameters& p, bool multiline = false);

// The canonical form of a parameter set: one line "table.key = VALUE" per
// parameter in the order of the file (the same fields left out), VALUE written as
// in the file (an array on one line), each line ending with a line feed.
std::string canonical_parameters(const Parameters& parameters);
// FNV-1a 64 of the canonical form, as 16 lowercase hexadecimal digits.
std::string parameters_hash(const Parameters& parameters);
// FNV-1a 64 of any text, as 16 lowercase hexadecimal digits.
std::string fnv1a_64(const std::string& text);
