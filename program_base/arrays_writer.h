// The writer of the value and policy arrays as HDF5 (--arrays), loaded when a program
// first asks for it: the HDF5 library and what Debian's build of it links (curl, TLS,
// Kerberos, LDAP, ...) would add about 6 MB of resident memory to every run of the
// program, with or without the arrays. It is the module libhousehold_arrays.so,
// built beside the programs and looked for in the directory of the running program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/run/run_record.h"
#include "model/storage.h"

// A run's label in the arrays' file.
struct RunAttributes {
    std::string run_id;
    int run;
    double subsidy;
};

// One file's arrays, run after run (program_base/arrays_file.h says what it holds).
// A failure is an OutputError naming the file.
class ArraysWriter {
public:
    virtual ~ArraysWriter() = default;
    // The run's group with the last iteration's solution.
    virtual void add_last_solution(int run, const Model& model, const ModelStorage& solution) = 0;
    // The run's age-50 problem solved again with the transfer, and its label, prices and end.
    virtual void add_transfer_problem(const RunAttributes& label, const ModelStorage& solution,
                                      const std::vector<TransferOptions>& transfer_work, const RunSummary& summary) = 0;
    // The whole file's bytes.
    virtual std::vector<char> file_image() = 0;
};

// The name of the module and of the function in it that makes a writer:
// ArraysWriter* household_arrays_writer(const std::string* shown_path).
constexpr const char* ARRAYS_MODULE = "libhousehold_arrays.so";
constexpr const char* ARRAYS_WRITER_FUNCTION = "household_arrays_writer";

// A writer of the file shown as shown_path in messages; throws an OutputError when the
// module cannot be loaded.
std::unique_ptr<ArraysWriter> load_arrays_writer(const std::string& shown_path);
