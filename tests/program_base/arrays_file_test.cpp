// The arrays' file (--arrays) read back with the HDF5 library: a storage whose every
// entry says where it lies is written through the module the programs load, and each
// dataset holds each entry at the place its named dimensions say.
#include <hdf5.h>
#include <hdf5_hl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "model/parameters.h"
#include "model/storage.h"
#include "program_base/arrays_writer.h"

namespace {

// Every value and next capital distinct enough to tell a swapped dimension.
ModelStorage planted_storage() {
    // The arrays get their sizes from the shape calls, so these come before the loops that run
    // over size().
    ModelStorage st;
    shape_retirement_arrays(st);
    shape_working_age_arrays(st);
    shape_schooling_arrays(st);
    for (std::size_t i = 0; i < st.working.size(); ++i)
        for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
            // Unique while there are at most ten slots: entry 2, slot 3 holds 23.
            st.working[i].value[slot] = 10.0 * static_cast<double>(i) + slot;
            // The remainder keeps the number a valid capital index. The steps differ by dimension,
            // so exchanging slot and shock shows: slot 1, shock 0 adds 3, while slot 0, shock 1
            // adds 11.
            for (int k = 0; k < SHOCK; ++k)
                st.working[i].next_capital[slot][k] = static_cast<CapitalIndex>((i + 3 * slot + 11 * k) % CAP);
        }
    for (std::size_t i = 0; i < st.schooling.size(); ++i) {
        // The value is the entry's own index, so a failed check prints which entry landed there.
        // The elite value is its negative, which tells the two options apart everywhere but at
        // entry 0.
        st.schooling[i].college = static_cast<double>(i);
        st.schooling[i].elite = -static_cast<double>(i);
        st.schooling[i].college_next = static_cast<CapitalIndex>(i % CAP);
        // The two next capitals vary at different speeds: entry CAP + 2 has 2 for college and 1
        // for elite.
        st.schooling[i].elite_next = static_cast<CapitalIndex>((i / CAP) % CAP);
    }
    for (std::size_t i = 0; i < st.no_college_value.size(); ++i) st.no_college_value[i] = 0.5 * static_cast<double>(i);
    return st;
}

// Closes the file when the test's scope ends, also when a failed ASSERT returns early. It must not
// be copied, as each copy would close the same handle.
struct OpenFile {
    hid_t file;
    ~OpenFile() { H5Fclose(file); }
};

std::vector<std::string> dimension_labels(hid_t dataset) {
    const hid_t space = H5Dget_space(dataset);
    const int rank = H5Sget_simple_extent_ndims(space);
    H5Sclose(space);
    std::vector<std::string> labels;
    for (int d = 0; d < rank; ++d) {
        // Zeroed beforehand, so a dimension without a label compares as an empty string. A label
        // has room for 63 characters.
        char label[64] = {};
        H5DSget_label(dataset, static_cast<unsigned>(d), label, sizeof label);
        labels.push_back(label);
    }
    return labels;
}

// T and type must describe the same memory layout, as HDF5 writes elements of type straight into
// the vector's buffer. The values come flat in row-major order, the last dimension running
// fastest, which the index sums of the test rely on. The labels are replaced at each call.
template <typename T>
std::vector<T> read_all(hid_t file, const std::string& path, hid_t type, std::vector<std::string>& labels) {
    const hid_t dataset = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
    EXPECT_GE(dataset, 0) << path;
    labels = dimension_labels(dataset);
    const hid_t space = H5Dget_space(dataset);
    std::vector<T> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
    H5Sclose(space);
    EXPECT_GE(H5Dread(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0) << path;
    H5Dclose(dataset);
    return values;
}

} // namespace

TEST(ArraysFile, EachEntryIsWhereItsNamedDimensionsSay) {
    const Model model = build_model(Parameters{});
    const ModelStorage st = planted_storage();
    const std::unique_ptr<ArraysWriter> writer = load_arrays_writer("planted.h5");
    // The 1 given here is the run number that the dataset paths below carry as run_1.
    writer->add_last_solution(1, model, st);
    std::vector<char> image = writer->file_image(); // copied by HDF5, which owns its copy
    // Flag 0 opens the image read-only and lets HDF5 make its own copy, so nothing depends on the
    // vector afterwards.
    const OpenFile opened{H5LTopen_file_image(image.data(), image.size(), 0)};
    ASSERT_GE(opened.file, 0);

    std::vector<std::string> labels;
    const std::vector<double> value = read_all<double>(opened.file, "run_1/working_age/value", H5T_NATIVE_DOUBLE, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"period", "education", "ability_employee", "ability_non_incorp",
                                                "ability_incorp", "capital", "option"}));
    const std::vector<signed char> next =
        read_all<signed char>(opened.file, "run_1/working_age/next_capital_index", H5T_NATIVE_SCHAR, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"period", "education", "ability_employee", "ability_non_incorp",
                                                "ability_incorp", "capital", "option", "shock"}));
    // Both sizes are asserted before the loops, which index without bounds checks.
    ASSERT_EQ(value.size(), st.working.size() * OPTION_SLOTS);
    ASSERT_EQ(next.size(), st.working.size() * OPTION_SLOTS * SHOCK);
    // The file's order: period, the cell's education and abilities, capital, option (, shock).
    for (const int period : {0, 3, WORK_PERIODS - 1})
        for (const int cell : {0, 17, SOLVER_CELLS - 1})
            for (const int k : {0, 5, CAP - 1}) {
                // The row-major place worked out by hand from the labels. One cell number stands
                // for four dimensions, education and the three abilities, so period 3, cell 17,
                // capital 5 is state (3 * SOLVER_CELLS + 17) * CAP + 5.
                const std::size_t state = (static_cast<std::size_t>(period) * SOLVER_CELLS + cell) * CAP + k;
                // The storage's side goes through its own index function, so the check holds even
                // if memory and file order their dimensions differently.
                const StateOptions& o = st.working[working_index(0, period, cell, k)];
                for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
                    ASSERT_EQ(value[state * OPTION_SLOTS + slot], o.value[slot]) << period << " " << cell << " " << k;
                    // Shock is the innermost dimension, so each option of a state owns SHOCK
                    // neighbouring entries.
                    for (int shock = 0; shock < SHOCK; ++shock)
                        ASSERT_EQ(next[(state * OPTION_SLOTS + slot) * SHOCK + shock], o.next_capital[slot][shock])
                            << period << " " << cell << " " << k << " " << slot << " " << shock;
                }
            }

    const std::vector<double> college =
        read_all<double>(opened.file, "run_1/schooling/college_value", H5T_NATIVE_DOUBLE, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"ability_employee", "ability_non_incorp", "ability_incorp", "capital",
                                                "family_capital"}));
    const std::vector<signed char> elite_next =
        read_all<signed char>(opened.file, "run_1/schooling/elite_next_capital_index", H5T_NATIVE_SCHAR, labels);
    ASSERT_EQ(college.size(), st.schooling.size());
    // First, inner and last positions along each dimension are sampled, so an offset or a wrong
    // stride shows without visiting every entry.
    for (const int ability : {0, 20, ABILITY_CELLS - 1})
        for (const int own : {0, 9, CAP - 1})
            for (const int family : {0, 4, CAP - 1}) {
                // Own capital comes before family capital: own 9 with family 4 adds 9 * CAP + 4,
                // while the swapped order would add 4 * CAP + 9. One ability number covers the
                // three ability dimensions.
                const std::size_t at = (static_cast<std::size_t>(ability) * CAP + own) * CAP + family;
                const SchoolOptions& o = st.schooling[schooling_index(0, ability, own, family)];
                ASSERT_EQ(college[at], o.college) << ability << " " << own << " " << family;
                ASSERT_EQ(elite_next[at], o.elite_next) << ability << " " << own << " " << family;
            }
}
