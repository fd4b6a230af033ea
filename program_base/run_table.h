// The table of an input file that states one model run: its parameters (a
// parameter file, then settings in the form of --set), its subsidy and the
// run's settings. The estimation file's [model] and the experiment file's
// [baseline] are such tables; each file says which of the keys it takes.
#pragma once

#include <set>
#include <string>
#include <toml++/toml.h>

#include "model/parameters.h"
#include "model/run/run_settings.h"

struct RunTable {
    Parameters parameters; // the defaults, then the parameter file, then the settings in order
    double subsidy = 0.7;
    RunSettings run;       // with the start given or the model's; see start_from_previous
    bool start_from_previous = false; // start_prices = "previous": the program decides what it means
    int threads = 0;
};

// Every key such a table may hold:
//   parameters      a parameter file, relative to the input file's folder
//   set             ["table.key=VALUE", ...], each as --set reads it, after the file
//   subsidy         in [0, 1]
//   owner_capital   "business-minus-own" or "own-minus-business"
//   equilibrium     "damped" or "anderson"
//   damping         a step in (0, 1] or "auto"
//   max_iterations  1 to 1000000
//   start_prices    [W, R, TAX] or "previous"
//   threads         0 (the runtime's) to MAX_THREADS
extern const std::set<std::string> RUN_TABLE_KEYS;

// Reads the keys of table (called name, in the input file at path) that are in keys
// into into, in the order above; the caller refuses the keys it does not know.
// Throws a TomlBadInput (program_base/toml_fields.h).
void read_run_table(const toml::table& table, const std::string& name, const std::string& path,
                    const std::set<std::string>& keys, RunTable& into);

// The setting "table.key=VALUE" of a set list applied to parameters (at: its node, for the line).
void apply_set_entry(const toml::node& at, const std::string& field, Parameters& parameters);
