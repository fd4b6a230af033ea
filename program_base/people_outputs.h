// The outputs that describe the people and the policies of a program's runs:
// the panel (gzipped CSV), the life-cycle profiles (CSV) and the value and policy
// arrays (HDF5). Each is one of the program's output files, opened before the
// first run and put in place with the others; the panel and the profiles are
// written as each run ends, from the people the run holds, and the arrays are
// kept in memory until every run has added its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/run/run_observer.h"
#include "panel/panel_rows.h"
#include "program_base/arrays_writer.h"
#include "program_base/gzip_output.h"
#include "program_base/output_file.h"
#include "program_base/results_table.h"

// Where each goes; an empty path: not written.
struct PeoplePaths {
    std::string panel, profiles, arrays;
};

struct PeopleOutputs {
    std::unique_ptr<OutputFile> panel_file, profiles_file, arrays_file;
    std::unique_ptr<GzipOutput> panel;
    std::unique_ptr<ArraysWriter> arrays;
    RunLabel label{}; // of the run under way, which the caller sets before each run
};

// The people a finished run holds (run_with_state has filled state), as the panel
// and the profiles read them (panel/panel_rows.h, panel/profiles.h).
RunPeople people_of_run(const Model& model, const RunState& state, const RunSummary& summary, double subsidy);

// Loads what the paths need (the arrays' writer), before any file is opened.
void prepare_people_outputs(PeopleOutputs& outputs, const PeoplePaths& paths);
// Opens the files of the paths (their directories exist) and writes their headers.
void open_people_outputs(PeopleOutputs& outputs, const PeoplePaths& paths);
// inner, and the outputs written from what each run holds when it ends.
RunObserver with_people_outputs(const RunObserver& inner, PeopleOutputs& outputs);
// After the last run: ends the panel's stream and writes the arrays' file.
void finish_people_outputs(PeopleOutputs& outputs);
// The open files, to commit with the others as one step.
std::vector<OutputFile*> people_output_files(PeopleOutputs& outputs);
