// The commit of the finished files as one step (output_file.h).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "program_base/output_error.h"
#include "program_base/output_file.h"
#include "program_base/path_walk.h"
#include "program_base/replace_check.h"
#include "program_base/stop_signals.h"

void (*after_each_commit_rename)() = nullptr;

namespace {

struct Placed {
    OutputFile* file;
    bool exchanged;      // the earlier file is now at the partial name
    bool replaced;       // the earlier file is gone: the file system cannot exchange two names
    struct stat earlier; // what was at the path, when exchanged
};

std::string partial_name(const OutputFile& file) { return file.name + PARTIAL_SUFFIX; }

// Renames the partial file over the path; what was there (a file or a link) moves to the partial name.
int place(OutputFile& file, Placed& placed) {
    const std::string partial = partial_name(file);
    const int folder = file.folder.get();
    const std::string refused = replace_problem(folder, split_file_path(file.path).folder, file.name);
    if (!refused.empty()) throw OutputError("cannot replace " + file.kind + " " + file.path + ": " + refused);
    struct stat ours, named;
    if (::fstat(file.fd, &ours) != 0 || ::fstatat(folder, partial.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (ours.st_dev != named.st_dev || ours.st_ino != named.st_ino) // another file put at the partial name
        throw OutputError("cannot rename " + file.kind + " " + file.partial_path + ": it is no longer this program's file");
    placed.file = &file;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::fstatat(folder, file.name.c_str(), &placed.earlier, AT_SYMLINK_NOFOLLOW) == 0) {
            placed.exchanged = true;
            if (::renameat2(folder, partial.c_str(), folder, file.name.c_str(), RENAME_EXCHANGE) == 0) return 0;
            if (errno == EINVAL) { // no exchange here: a plain rename, which cannot be undone
                placed.exchanged = false;
                placed.replaced = true;
                return ::renameat(folder, partial.c_str(), folder, file.name.c_str()) == 0 ? 0 : errno;
            }
            if (errno != ENOENT) return errno;
        } else {
            placed.exchanged = false;
            if (::renameat2(folder, partial.c_str(), folder, file.name.c_str(), RENAME_NOREPLACE) == 0) return 0;
            if (errno != EEXIST) return errno;
        }
    }
    return EAGAIN; // the path kept changing under the rename
}

// Puts the earlier file back at the path and the new one back at the partial name.
int put_back(const Placed& placed) {
    if (placed.replaced) return EINVAL;
    const OutputFile& file = *placed.file;
    const int folder = file.folder.get();
    const std::string partial = partial_name(file);
    const int flags = placed.exchanged ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    const std::string& from = placed.exchanged ? partial : file.name;
    const std::string& to = placed.exchanged ? file.name : partial;
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags) == 0 ? 0 : errno;
}

// The earlier file, now at the partial name, is removed unless something else took that name.
void remove_earlier(const Placed& placed) {
    const OutputFile& file = *placed.file;
    struct stat at;
    const std::string partial = partial_name(file);
    if (::fstatat(file.folder.get(), partial.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
        at.st_dev == placed.earlier.st_dev && at.st_ino == placed.earlier.st_ino)
        ::unlinkat(file.folder.get(), partial.c_str(), 0);
}

} // namespace

void commit_output_files(const std::vector<OutputFile*>& files) {
    for (OutputFile* file : files) {
        file->stream.flush();
        check_output_file(*file);
        // Unmarked first: a file in place is no partial file, whatever happens to its name later.
        const int unmarked = mark_partial(file->fd, false);
        if (unmarked != 0) throw output_error("cannot write " + file->kind, file->partial_path, unmarked);
        if (::fsync(file->fd) != 0) throw output_error("cannot write " + file->kind, file->partial_path, errno);
    }
    // The set changes as one: a stop signal waits until every file is in place (or put back).
    const StopSignalsDeferred as_one;
    std::vector<Placed> placed;
    for (OutputFile* file : files) {
        Placed next{};
        std::string failure;
        try {
            const int error = place(*file, next);
            if (error != 0)
                failure = "cannot rename " + file->kind + " " + file->partial_path + " to " + file->path + ": " +
                          std::strerror(error);
        } catch (const OutputError& refused) {
            failure = refused.what();
        }
        if (failure.empty()) {
            placed.push_back(next);
            if (after_each_commit_rename != nullptr) after_each_commit_rename();
            continue;
        }
        // Every earlier file back where it was: the commit is all or nothing. The new files
        // back under their partial names are partial files again.
        for (auto later = std::find(files.begin(), files.end(), file); later != files.end(); ++later)
            mark_partial((*later)->fd, true);
        bool all_back = true;
        for (auto done = placed.rbegin(); done != placed.rend(); ++done) {
            const int error = put_back(*done);
            if (error == 0) {
                mark_partial(done->file->fd, true);
                continue;
            }
            all_back = false;
            failure += "; and " + done->file->kind + " " + done->file->path + " could not be put back from " +
                       done->file->partial_path + ": " +
                       (done->replaced ? "its file system cannot exchange two names" : std::strerror(error));
        }
        if (!placed.empty() && all_back) failure += "; the files renamed before it were put back";
        throw OutputError(failure);
    }
    for (const Placed& done : placed)
        if (done.exchanged) remove_earlier(done);
    for (OutputFile* file : files) {
        const int fd = file->fd;
        file->fd = -1;
        if (::close(fd) != 0) throw output_error("cannot write " + file->kind, file->path, errno);
    }
}
