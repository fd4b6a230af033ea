// A file the program writes over hours and that others read: it is written to
// "<path>.partial" in the same directory and renamed over <path> only when
// complete, so a failed or killed program never leaves a truncated file at
// <path> and never writes through a link planted at either name.
#pragma once

#include <streambuf>
#include <ostream>
#include <string>

// Buffers stream output and writes it to a descriptor on every flush; a failed
// write keeps its errno and fails the stream.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer() = default;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    void attach(int fd);
    int error() const { return error_; } // errno of the first failed write, 0 if none

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool drain();
    int fd_ = -1;
    int error_ = 0;
    char buffer_[8192];
};

struct OutputFile {
    std::string kind;         // "report file", "results file": names it in messages
    std::string path;         // where the finished file goes
    std::string partial_path; // path + ".partial", written while the program runs
    int fd = -1;
    DescriptorBuffer buffer;
    std::ostream stream{&buffer};

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // closes the partial file, leaving it where it is
};

// Refuses, with an OutputError, a directory at path or an existing file there
// that may not be replaced; then opens the partial file without following a
// link, refuses anything but a regular file (a FIFO does not block), locks it
// so that a second program writing the same file fails at once, and only then
// empties it.
void open_output_file(OutputFile& file, const std::string& path, const std::string& kind);
// Throws an OutputError when a write to the partial file has failed.
void check_output_file(const OutputFile& file);
// Flushes, syncs and renames the partial file over path (a link or file at
// path is replaced, never followed), then closes it.
void commit_output_file(OutputFile& file);
