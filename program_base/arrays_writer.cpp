/*
 * Finds the HDF5 module beside the running program, loads it and asks its factory function for a
 * writer, turning a failed load or a missing function into an OutputError that names the arrays
 * file.
 */
#include "program_base/arrays_writer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "program_base/output_error.h"

namespace {

// The directory of the running program, from the kernel's own link to it.
std::string program_directory() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    // A program directly under the root keeps its slash: "/prog" gives "/", while "/opt/prog"
    // gives "/opt".
    return slash == std::string::npos ? "." : program.substr(0, slash == 0 ? 1 : slash);
}

using MakeWriter = ArraysWriter* (*)(const std::string*);

} // namespace

std::unique_ptr<ArraysWriter> load_arrays_writer(const std::string& shown_path) {
    const std::string module = program_directory() + "/" + ARRAYS_MODULE;
    // Never closed: the HDF5 library ends itself when the process exits.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw OutputError("cannot write the arrays file " + shown_path + ": its HDF5 writer cannot be loaded: " +
                          ::dlerror());
    const auto make = reinterpret_cast<MakeWriter>(::dlsym(handle, ARRAYS_WRITER_FUNCTION));
    if (make == nullptr)
        throw OutputError("cannot write the arrays file " + shown_path + ": " + module + " has no " +
                          ARRAYS_WRITER_FUNCTION);
    // The module allocates the writer with new; the caller owns it from here.
    return std::unique_ptr<ArraysWriter>(make(&shown_path));
}
