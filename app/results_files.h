// The results files of --results DIR: ge_path.csv (one row per equilibrium
// iteration) and moments.csv (one row per run), each written under a
// temporary name in DIR and renamed when the program has finished its runs.
#pragma once

#include <string>
#include <vector>

#include "app/output_file.h"
#include "app/results_table.h"
#include "app/run_options.h"
#include "model/run/run_record.h"

constexpr const char* GE_PATH_FILE = "ge_path.csv";
constexpr const char* MOMENTS_FILE = "moments.csv";

struct ResultsFiles {
    OutputFile ge_path;
    OutputFile moments;
};

// Creates DIR (and its missing parents, walked as path_walk.h says), opens both
// files and writes their headers.
void open_results_files(ResultsFiles& files, const std::string& dir);
// Appends the rows of run number run (1-based) and checks the writes.
void write_run_results(ResultsFiles& files, int run, double subsidy, const RunSettings& settings,
                       const RunSummary& summary);
// Both files, to commit with the report as one step.
std::vector<OutputFile*> results_outputs(ResultsFiles& files);
