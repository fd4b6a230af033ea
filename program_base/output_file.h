// A file the program writes over hours and that others read: it is written to
// "<path>.partial" in the same directory and renamed over <path> only when
// complete, so a failed or killed program never leaves a truncated file at
// <path> and never writes through a link planted at either name.
#pragma once

#include <sys/stat.h>

#include <streambuf>
#include <ostream>
#include <string>
#include <vector>

#include "program_base/unique_fd.h"

constexpr const char* PARTIAL_SUFFIX = ".partial";
// The mode bit a partial file carries while it is written (the sticky bit, which means
// nothing on a regular file) and loses when it is put in place: a leftover partial file
// with it is stale, one without it (the earlier file a failed commit left there) is kept.
constexpr mode_t PARTIAL_MARK = S_ISVTX;
// Sets or clears the mark of the partial file open at fd; 0 or errno.
int mark_partial(int fd, bool marked);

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
    std::string path;         // where the finished file goes, as the user gave it
    std::string partial_path; // path + ".partial", written while the program runs
    UniqueFd folder;          // the directory both names are in, walked without following a planted link
    std::string name;         // the finished file's name in folder
    int fd = -1;
    DescriptorBuffer buffer;
    std::ostream stream{&buffer};

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // closes the partial file, leaving it where it is
};

// Opens the partial file of path in path's directory (which must exist),
// walked as path_walk.h says; throws an OutputError for what may not be
// replaced at path (replace_check.h) and for a partial file it may not take.
// The partial file is always new (O_EXCL) and locked, so a second program
// writing the same file fails at once. What is already at the partial name is
// refused when it is a link or not a regular file, or belongs to another user;
// a partial file of this user that no program holds locked, left by one that
// did not finish (it carries PARTIAL_MARK), is removed and made anew; any other
// file of this user there is kept, and refused.
void open_output_file(OutputFile& file, const std::string& path, const std::string& kind);
// The same for the file `name` in the directory opened at folder (path: how to name it).
void open_output_file_in(OutputFile& file, int folder, const std::string& name, const std::string& path,
                         const std::string& kind);
// Empty when the partial file of name in folder may be made: nothing is at its name,
// or a partial file of this user's that no program holds locked, which opening
// would remove; otherwise why not (a link, not a regular file, another user's, held
// by a program that is writing it). Changes nothing.
std::string partial_problem(int folder, const std::string& name);
// Throws an OutputError when a write to the partial file has failed.
void check_output_file(const OutputFile& file);
// Puts every finished file in place as one step: each is flushed and synced,
// then renamed over its path (a link there is replaced, never followed) with
// the earlier file kept under the partial name until every rename has
// succeeded; if one fails, the ones before it are put back, so the earlier
// files stay as they were and the new ones stay in their partial files. A stop
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that comes meanwhile takes effect
// once the set has changed as one (stop_signals.h).
void commit_output_files(const std::vector<OutputFile*>& files);
// For the tests: called after each file of a commit is put in place (null: nothing).
extern void (*after_each_commit_rename)();
