// The experiment file (TOML): a baseline economy and the reforms to compare with
// it, each reform stated as what it changes from the baseline, and how often the
// whole experiment is repeated over seed offsets. Read as strictly as the other
// input files: an unknown table or key, a value of the wrong type or outside its
// range is refused with one line "FILE:LINE: field: what is wrong".
//
//   [experiment]  seed_offsets (K, default 1): the experiment at the baseline's seed
//                 offset and the K - 1 after it; cev_tolerance (default 1e-5): the
//                 width within which each re-optimised consumption equivalent is
//                 bracketed; threads (0: the runtime's)
//   [baseline]    parameters, set, subsidy, owner_capital, equilibrium, damping,
//                 max_iterations, start_prices [W, R, TAX] (program_base/run_table.h)
//   [[reform]]    name (required, unique), subsidy, set, owner_capital
#pragma once

#include <string>
#include <vector>

#include "model/parameters.h"
#include "program_base/run_table.h"

struct Reform {
    std::string name;
    Parameters parameters; // the baseline's with the reform's set list applied after it
    double subsidy;
    RunSettings run;       // the baseline's (its start among them) with the reform's owner term
};

struct ExperimentSettings {
    std::string path;     // the file as given
    std::string text;     // its bytes, kept in the log
    std::string identity; // hash of the file and the baseline's parameters: what --resume compares
    RunTable baseline;    // its threads unused: [experiment] has them
    std::vector<Reform> reforms;
    int seed_offsets = 1;
    double cev_tolerance = 1e-5;
    int threads = 0;
};

constexpr double SMALLEST_CEV_TOLERANCE = 1e-12; // the refusal's text says these two
constexpr double LARGEST_CEV_TOLERANCE = 1e-2;

// Reads the experiment file at path and the parameter file it names (relative to
// its folder). Empty when every value holds; otherwise the one line to print.
std::string read_experiment_file(const std::string& path, ExperimentSettings& settings);

// The parameters of an economy at seed offset number k (0..K-1) of the experiment.
Parameters at_seed_offset(const Parameters& parameters, int k);
