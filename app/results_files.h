// The results files of --results DIR: ge_path.csv (one row per equilibrium
// iteration), moments.csv (one row per run) and parameters.toml (the parameter
// set in force, as --write-parameters writes it), each written under a
// temporary name in DIR and renamed when the program has finished its runs.
#pragma once

#include <string>
#include <vector>

#include "app/run_options.h"
#include "model/run/run_record.h"
#include "program_base/output_file.h"
#include "program_base/results_table.h"

constexpr const char* GE_PATH_FILE = "ge_path.csv";
constexpr const char* MOMENTS_FILE = "moments.csv";
constexpr const char* PARAMETERS_FILE = "parameters.toml";
// Beside them with --panel: the life-cycle profiles of every run (app/people_outputs.h).
constexpr const char* PROFILES_FILE = "profiles.csv";

struct ResultsFiles {
    OutputFile ge_path;
    OutputFile moments;
    OutputFile parameters;
};

// Creates DIR (and its missing parents, walked as path_walk.h says), opens the
// files, writes the tables' headers and the whole parameter file, parameters_text.
void open_results_files(ResultsFiles& files, const std::string& dir, const std::string& parameters_text);
// Appends the rows of run number run (1-based) and checks the writes; parameters
// is the hash of the run's parameter set.
void write_run_results(ResultsFiles& files, int run, double subsidy, const RunSettings& settings,
                       const std::string& parameters, const RunSummary& summary);
// The three files, to commit with the report as one step.
std::vector<OutputFile*> results_outputs(ResultsFiles& files);
