// What a user chooses for one program run: the subsidies, the model's
// parameters, how business owners' capital is counted, the method, start and cap
// of the equilibrium loop, and where the output goes. The defaults are the model's
// own subsidies, parameters and loop.
#pragma once

#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/run/run_settings.h"

// 0.7 plus 0.1 accumulated in double while at most 1.0:
// 0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999.
std::vector<double> default_subsidies();

// Whether a progress line goes to standard error: when it is a terminal, always
// (--progress) or never (--no-progress).
enum class ProgressChoice { automatic, on, off };

struct ProgramOptions {
    std::vector<double> subsidies = default_subsidies(); // one model run each, in this order
    RunSettings run;
    std::string report_path = "./debug_out.txt";
    std::string results_dir; // empty: no results files
    // --panel [FILE] and --arrays [FILE]: the people of every run as a table and the
    // value and policy arrays as HDF5, at FILE or, without one, in the results directory
    // (the command line resolves them); empty: not written.
    std::string panel_path;
    std::string arrays_path;
    int threads = 0;         // 0: the OpenMP runtime's default
    ProgressChoice progress = ProgressChoice::automatic;
    std::string parameters_file;         // --parameters: read over the defaults; empty: none
    std::vector<std::string> settings;   // each --set NAME=VALUE, in order, after the file
    std::string write_parameters_path;   // --write-parameters: write the set in force there and stop
    Parameters parameters;               // the defaults, then the file, then each setting (run_program)
};
