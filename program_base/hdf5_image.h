// An HDF5 file built in memory (the library's core driver, which opens no file of
// its own), whose bytes are then written whole into one of the program's output
// files, so that it is judged, locked and put in place with the others and the
// library never opens a path. Objects record no times, so the same content gives
// the same bytes. A failing HDF5 call throws an OutputError naming what was being written.
#pragma once

#include <hdf5.h>

#include <string>
#include <vector>

// An HDF5 identifier, closed by its own close function.
class Hdf5Handle {
public:
    Hdf5Handle() = default;
    Hdf5Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    Hdf5Handle(Hdf5Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    Hdf5Handle& operator=(Hdf5Handle&& other) noexcept;
    Hdf5Handle(const Hdf5Handle&) = delete;
    Hdf5Handle& operator=(const Hdf5Handle&) = delete;
    ~Hdf5Handle();
    hid_t get() const { return id_; }

private:
    hid_t id_ = -1;
    herr_t (*close_)(hid_t) = nullptr;
};

// One dimension of a dataset: its name and its scale, a one-dimensional dataset
// of the image whose values label the points of the dimension (0 for none).
struct Hdf5Dimension {
    std::string name;
    hsize_t size;
    hid_t scale;
};

class Hdf5Image {
public:
    explicit Hdf5Image(const std::string& shown_path); // shown_path names the file in messages
    hid_t root() const { return file_.get(); }

    Hdf5Handle group(hid_t where, const std::string& name);
    // A dimension scale: a one-dimensional dataset of values named name.
    Hdf5Handle scale(hid_t where, const std::string& name, const std::vector<double>& values);
    Hdf5Handle scale(hid_t where, const std::string& name, const std::vector<int>& values);
    // A one-dimensional dataset of values, no scale.
    void values(hid_t where, const std::string& name, const std::vector<double>& values);
    // A chunked, compressed dataset of doubles or 8-bit integers; chunk gives the
    // chunk's size along each dimension. Its dimensions are named and given their scales.
    Hdf5Handle dataset(hid_t where, const std::string& name, hid_t type, const std::vector<Hdf5Dimension>& dims,
                       const std::vector<hsize_t>& chunk);
    // Writes data to the block of dataset that starts at index `first` of its
    // first dimension and spans `count` of it (the whole of every other dimension).
    void write_block(hid_t dataset, hid_t type, hsize_t first, hsize_t count, const void* data);
    void attribute(hid_t object, const std::string& name, double value);
    void attribute(hid_t object, const std::string& name, long value);
    void attribute(hid_t object, const std::string& name, const std::string& value);

    // The whole file's bytes; the image stays usable.
    std::vector<char> file_image();

private:
    // A one-dimensional dataset, written whole.
    Hdf5Handle plain(hid_t where, const std::string& name, hid_t file_type, hid_t memory_type, hsize_t size,
                     const void* data);
    void scalar_attribute(hid_t object, const std::string& name, hid_t file_type, hid_t memory_type, const void* value);
    herr_t check(herr_t status, const std::string& what) const;
    hid_t check_id(hid_t id, const std::string& what) const;
    std::string shown_path_;
    Hdf5Handle file_;
    Hdf5Handle object_properties_; // no times recorded
};
