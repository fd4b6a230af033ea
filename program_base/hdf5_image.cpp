/*
 * Builds an HDF5 file wholly in memory and hands out its bytes at the end. Ids from the library
 * are held in Hdf5Handle objects, which close them on destruction, and library failures pass
 * through check or check_id to become an OutputError with the shown path. Groups and scales are
 * made first, since datasets attach to existing scales; write_block then fills a dataset made by
 * dataset(). file_image flushes and copies what has been written so far.
 */
#include "program_base/hdf5_image.h"

#include <hdf5_hl.h>

#include "program_base/output_error.h"

namespace {

// The image grows by this much at a time; the library fills what it adds with zeros, so a
// larger step would hold memory the file never needs.
constexpr std::size_t IMAGE_INCREMENT = std::size_t(8) << 20;
// zlib's level for the chunks, after the byte shuffle that groups the bytes of the doubles: a
// run's arrays (104 MB) pack to 47 MB at level 1, to 45 MB at 4 in a fifth more time.
constexpr unsigned DEFLATE_LEVEL = 1;

// The id is not checked here: a failed creation leaves a negative one, which the handle does not
// close and the first checked call using it reports.
Hdf5Handle properties(hid_t kind) { return {H5Pcreate(kind), H5Pclose}; }

} // namespace

// Closes the id held so far, then takes over the other's and marks that one empty, so an id is
// closed once. Without the self-assignment test the handle would close its own id and lose it.
Hdf5Handle& Hdf5Handle::operator=(Hdf5Handle&& other) noexcept {
    if (this != &other) {
        if (id_ >= 0 && close_ != nullptr) close_(id_);
        id_ = other.id_;
        close_ = other.close_;
        other.id_ = -1;
    }
    return *this;
}

Hdf5Handle::~Hdf5Handle() {
    // A negative id marks an empty or moved-from handle, which has nothing to close.
    if (id_ >= 0 && close_ != nullptr) close_(id_);
}

// HDF5 reports failure as a negative status. The text in what completes the message's sentence, as
// in "failed to create the group run_1", so it starts with a verb.
herr_t Hdf5Image::check(herr_t status, const std::string& what) const {
    if (status < 0)
        throw OutputError("cannot write the arrays file " + shown_path_ + ": the HDF5 library failed to " + what);
    return status;
}

hid_t Hdf5Image::check_id(hid_t id, const std::string& what) const {
    // Reduced to -1 or 0 instead of passed on, because hid_t can be wider than herr_t and a
    // narrowed id could change its sign.
    check(id < 0 ? -1 : 0, what);
    return id;
}

Hdf5Image::Hdf5Image(const std::string& shown_path) : shown_path_(shown_path) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); // failures are the program's one line, not the library's stack
    const Hdf5Handle access = properties(H5P_FILE_ACCESS);
    check(H5Pset_fapl_core(check_id(access.get(), "make its file properties"), IMAGE_INCREMENT, 0),
          "keep the file in memory");
    // The name is the image's own: without a backing store no file is opened.
    const hid_t file = H5Fcreate("arrays.h5", H5F_ACC_TRUNC, H5P_DEFAULT, access.get());
    file_ = Hdf5Handle(check_id(file, "create the file in memory"), H5Fclose);
    // Kept as a member because group() uses it for every group; with time tracking off, no
    // creation time of those groups enters the file's bytes.
    object_properties_ = properties(H5P_GROUP_CREATE);
    check(H5Pset_obj_track_times(check_id(object_properties_.get(), "make the group properties"), 0),
          "leave times out of the groups");
}

// The parent has to exist already, and a name already taken there is an error.
Hdf5Handle Hdf5Image::group(hid_t where, const std::string& name) {
    return {check_id(H5Gcreate2(where, name.c_str(), H5P_DEFAULT, object_properties_.get(), H5P_DEFAULT),
                     "create the group " + name),
            H5Gclose};
}

// Makes and writes a one-dimensional dataset in a single step, without chunks or compression. data
// has to hold size elements of memory_type; the library converts them to file_type.
Hdf5Handle Hdf5Image::plain(hid_t where, const std::string& name, hid_t file_type, hid_t memory_type, hsize_t size,
                            const void* data) {
    const Hdf5Handle space(check_id(H5Screate_simple(1, &size, nullptr), "describe " + name), H5Sclose);
    const Hdf5Handle created = properties(H5P_DATASET_CREATE);
    check(H5Pset_obj_track_times(created.get(), 0), "leave times out of " + name);
    Hdf5Handle dataset(
        check_id(H5Dcreate2(where, name.c_str(), file_type, space.get(), H5P_DEFAULT, created.get(), H5P_DEFAULT),
                 "create " + name),
        H5Dclose);
    check(H5Dwrite(dataset.get(), memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), "write " + name);
    return dataset;
}

Hdf5Handle Hdf5Image::scale(hid_t where, const std::string& name, const std::vector<double>& values) {
    Hdf5Handle dataset = plain(where, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values.size(), values.data());
    check(H5DSset_scale(dataset.get(), name.c_str()), "make " + name + " a dimension scale");
    return dataset;
}

Hdf5Handle Hdf5Image::scale(hid_t where, const std::string& name, const std::vector<int>& values) {
    Hdf5Handle dataset = plain(where, name, H5T_STD_I32LE, H5T_NATIVE_INT, values.size(), values.data());
    check(H5DSset_scale(dataset.get(), name.c_str()), "make " + name + " a dimension scale");
    return dataset;
}

void Hdf5Image::values(hid_t where, const std::string& name, const std::vector<double>& values) {
    // The returned handle is dropped at once, which closes the dataset.
    plain(where, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values.size(), values.data());
}

// Creates the dataset without writing any data. chunk needs one entry per dimension, and the sizes
// are final, as no larger maximum is given.
Hdf5Handle Hdf5Image::dataset(hid_t where, const std::string& name, hid_t type, const std::vector<Hdf5Dimension>& dims,
                              const std::vector<hsize_t>& chunk) {
    std::vector<hsize_t> sizes;
    for (const Hdf5Dimension& d : dims) sizes.push_back(d.size);
    const Hdf5Handle space(check_id(H5Screate_simple(static_cast<int>(sizes.size()), sizes.data(), nullptr),
                                    "describe " + name),
                           H5Sclose);
    const Hdf5Handle created = properties(H5P_DATASET_CREATE);
    check(H5Pset_obj_track_times(created.get(), 0), "leave times out of " + name);
    check(H5Pset_chunk(created.get(), static_cast<int>(chunk.size()), chunk.data()), "chunk " + name);
    // Filters run in the order they are added, so the shuffle has to come before deflate to help
    // it.
    check(H5Pset_shuffle(created.get()), "shuffle " + name);
    check(H5Pset_deflate(created.get(), DEFLATE_LEVEL), "compress " + name);
    // The caller has to write every block, since the content of one left out would be undefined.
    check(H5Pset_fill_time(created.get(), H5D_FILL_TIME_NEVER), "leave " + name + " unfilled"); // every block is written
    const hid_t made = H5Dcreate2(where, name.c_str(), type, space.get(), H5P_DEFAULT, created.get(), H5P_DEFAULT);
    Hdf5Handle dataset(check_id(made, "create " + name), H5Dclose);
    for (unsigned i = 0; i < dims.size(); ++i) {
        check(H5DSset_label(dataset.get(), i, dims[i].name.c_str()), "name the dimensions of " + name);
        // A dimension without a scale id above 0 gets its name only.
        if (dims[i].scale > 0)
            check(H5DSattach_scale(dataset.get(), dims[i].scale, i), "attach the scale " + dims[i].name + " to " + name);
    }
    return dataset;
}

// Writes count steps of the first dimension, beginning at first, with all other dimensions in
// full. A dataset of 9 x 3 x 5 with first 2 and count 1 gets start 2, 0, 0 and sizes 1, 3, 5, so
// data has to hold 15 elements.
void Hdf5Image::write_block(hid_t dataset, hid_t type, hsize_t first, hsize_t count, const void* data) {
    const Hdf5Handle file_space(check_id(H5Dget_space(dataset), "read a dataset's shape"), H5Sclose);
    const int rank = H5Sget_simple_extent_ndims(file_space.get());
    std::vector<hsize_t> sizes(static_cast<std::size_t>(rank));
    H5Sget_simple_extent_dims(file_space.get(), sizes.data(), nullptr);
    std::vector<hsize_t> start(sizes.size(), 0);
    start[0] = first;
    sizes[0] = count;
    check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start.data(), nullptr, sizes.data(), nullptr),
          "select a block of a dataset");
    // The memory has the shape of the selection alone, so data is read densely from its first
    // element, wherever the block lies in the file.
    const Hdf5Handle memory_space(check_id(H5Screate_simple(rank, sizes.data(), nullptr), "describe a block"), H5Sclose);
    check(H5Dwrite(dataset, type, memory_space.get(), file_space.get(), H5P_DEFAULT, data), "write a block of a dataset");
}

void Hdf5Image::scalar_attribute(hid_t object, const std::string& name, hid_t file_type, hid_t memory_type,
                                 const void* value) {
    const Hdf5Handle space(check_id(H5Screate(H5S_SCALAR), "describe " + name), H5Sclose);
    const Hdf5Handle a(check_id(H5Acreate2(object, name.c_str(), file_type, space.get(), H5P_DEFAULT, H5P_DEFAULT),
                                "create the attribute " + name),
                       H5Aclose);
    check(H5Awrite(a.get(), memory_type, value), "write the attribute " + name);
}

void Hdf5Image::attribute(hid_t object, const std::string& name, double value) {
    scalar_attribute(object, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
}

void Hdf5Image::attribute(hid_t object, const std::string& name, long value) {
    scalar_attribute(object, name, H5T_STD_I64LE, H5T_NATIVE_LONG, &value);
}

// Stored as a variable-length string, for which the library expects the address of a char pointer,
// hence &text. The text ends at its first zero byte.
void Hdf5Image::attribute(hid_t object, const std::string& name, const std::string& value) {
    const Hdf5Handle type(check_id(H5Tcopy(H5T_C_S1), "make a string type"), H5Tclose);
    check(H5Tset_size(type.get(), H5T_VARIABLE), "make a string type");
    check(H5Tset_cset(type.get(), H5T_CSET_UTF8), "make a string type");
    const char* text = value.c_str();
    scalar_attribute(object, name, type.get(), type.get(), &text);
}

std::vector<char> Hdf5Image::file_image() {
    // The image is a copy of the file as last flushed, so changes still in the library's caches
    // have to be written out first.
    check(H5Fflush(file_.get(), H5F_SCOPE_GLOBAL), "finish the file");
    // With no buffer the call only returns the size; the second call fills the vector made to that
    // size. The sign is tested before the cast, which would turn a failure into a huge size.
    const ssize_t size = H5Fget_file_image(file_.get(), nullptr, 0);
    check(size < 0 ? -1 : 0, "measure the file");
    std::vector<char> image(static_cast<std::size_t>(size));
    check(H5Fget_file_image(file_.get(), image.data(), image.size()) < 0 ? -1 : 0, "copy the file");
    return image;
}
