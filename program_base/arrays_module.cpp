// The module libhousehold_arrays.so: the arrays' HDF5 writer behind the interface
// of arrays_writer.h, the only code of the programs that links the HDF5 library.
#include "program_base/arrays_file.h"
#include "program_base/arrays_writer.h"

namespace {

class Hdf5ArraysWriter : public ArraysWriter {
public:
    explicit Hdf5ArraysWriter(const std::string& shown_path) : arrays_(shown_path) {}
    void add_last_solution(int run, const Model& model, const ModelStorage& solution) override {
        ::add_last_solution(arrays_, run, model, solution);
    }
    void add_transfer_problem(const RunAttributes& label, const ModelStorage& solution,
                              const std::vector<TransferOptions>& transfer_work, const RunSummary& summary) override {
        ::add_transfer_problem(arrays_, label, solution, transfer_work, summary);
    }
    std::vector<char> file_image() override { return arrays_.image.file_image(); }

private:
    ArraysImage arrays_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) ArraysWriter* household_arrays_writer(const std::string* shown_path) {
    return new Hdf5ArraysWriter(*shown_path);
}
