// The outputs that describe the people and the policies of the program's runs:
// the panel (--panel, gzipped CSV), the life-cycle profiles beside the results
// files (profiles.csv, with --panel and --results) and the value and policy
// arrays (--arrays, HDF5). Each is one of the program's output files, opened
// before the first run and put in place with the others; the panel and the
// profiles are written as each run ends, from the people the run holds, and the
// arrays are kept in memory until every run has added its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/arrays_file.h"
#include "app/gzip_output.h"
#include "app/output_file.h"
#include "app/results_table.h"
#include "app/run_options.h"
#include "model/run/run_observer.h"

struct PeopleOutputs {
    std::unique_ptr<OutputFile> panel_file, profiles_file, arrays_file;
    std::unique_ptr<GzipOutput> panel;
    std::unique_ptr<ArraysImage> arrays;
    RunLabel label{}; // of the run under way, which run_subsidies sets before each run
};

// Whether the options ask for any of them.
bool wants_people_outputs(const ProgramOptions& options);
// Opens the files the options ask for (the results directory exists) and writes their headers.
void open_people_outputs(PeopleOutputs& outputs, const ProgramOptions& options);
// inner, and the outputs written from what each run holds when it ends.
RunObserver with_people_outputs(const RunObserver& inner, PeopleOutputs& outputs);
// After the last run: ends the panel's stream and writes the arrays' file.
void finish_people_outputs(PeopleOutputs& outputs);
// The open files, to commit with the others as one step.
std::vector<OutputFile*> people_output_files(PeopleOutputs& outputs);
