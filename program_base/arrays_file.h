// The value and policy arrays of the program's runs as one HDF5 file (--arrays):
// per run, the solution of its last equilibrium iteration and the age-50 problem
// solved again with the transfer, every dataset with its dimensions named and
// their grids attached as scales; the layout is docs/panel.md's. Built into the
// module of arrays_writer.h, which the programs load for it.
#pragma once

#include <string>
#include <vector>

#include "program_base/arrays_writer.h"
#include "program_base/hdf5_image.h"
#include "model/model.h"
#include "model/run/run_record.h"
#include "model/storage.h"

struct ArraysImage {
    explicit ArraysImage(const std::string& shown_path) : image(shown_path) {}
    Hdf5Image image;
    bool has_grids = false;
    // The scales of the dimensions, in /grids, made with the first run.
    Hdf5Handle grids, working_period, retirement_period, education, ability[3], capital, option, shock;
};

// The run's group run_<run> with the last iteration's solution: working_age,
// retirement and schooling.
void add_last_solution(ArraysImage& arrays, int run, const Model& model, const ModelStorage& solution);

// The run's age-50 problem with the transfer (the working-age solution of that
// period once the transfer stage has solved it again, and its transfer policy), and
// the run's label, prices and end as attributes of its group.
void add_transfer_problem(ArraysImage& arrays, const RunAttributes& label, const ModelStorage& solution,
                          const std::vector<TransferOptions>& transfer_work, const RunSummary& summary);
