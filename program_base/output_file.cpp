#include "program_base/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "program_base/output_error.h"
#include "program_base/path_walk.h"
#include "program_base/replace_check.h"

void DescriptorBuffer::attach(int fd) {
    fd_ = fd;
    error_ = 0;
    setp(buffer_, buffer_ + sizeof buffer_);
}

bool DescriptorBuffer::drain() {
    if (error_ != 0) return false;
    const char* at = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
        const ssize_t written = ::write(fd_, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

OutputFile::~OutputFile() {
    if (fd < 0) return;
    buffer.pubsync();
    ::close(fd);
}

namespace {

constexpr int ATTEMPTS = 10; // each lost only to another program making or removing the same partial file

OutputError busy(const OutputFile& file) {
    return OutputError("another run is writing the " + file.kind + " " + file.partial_path);
}

OutputError cannot_open(const OutputFile& file, const std::string& reason) {
    return OutputError("cannot open " + file.kind + " " + file.partial_path + ": " + reason);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the partial name still holds the file opened at fd.
bool still_named(const OutputFile& file, int fd, const std::string& partial) {
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::fstatat(file.folder.get(), partial.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(opened, named);
}

// Why what is at the partial name may not be taken over: "" when it is gone or is this
// user's regular file; held (when not null) is then that file, opened without effect.
// Whether no program holds it, and whether it carries the mark, its callers judge.
std::string leftover_problem(int folder, const std::string& partial, UniqueFd* held, bool& gone) {
    struct stat at;
    gone = false;
    if (::fstatat(folder, partial.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0) {
        gone = errno == ENOENT;
        return gone ? "" : std::strerror(errno);
    }
    if (S_ISLNK(at.st_mode)) return "it is a symbolic link, which is not followed";
    if (!S_ISREG(at.st_mode)) return S_ISDIR(at.st_mode) ? "Is a directory" : "not a regular file";
    if (at.st_uid != ::geteuid()) return "it belongs to another user (uid " + std::to_string(at.st_uid) + "), so it is kept";
    // Read-only and without blocking: opening it must have no effect of its own.
    UniqueFd opened(::openat(folder, partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.valid()) {
        gone = errno == ENOENT;
        return gone ? "" : std::strerror(errno);
    }
    struct stat opened_at;
    if (::fstat(opened.get(), &opened_at) != 0 || !same_file(opened_at, at)) {
        gone = true; // replaced meanwhile: look again
        return "";
    }
    if (held != nullptr) *held = std::move(opened);
    return "";
}

// Only a file this program made and never put in place is stale: anything else, such as the
// earlier file that a commit could not put back, is kept.
std::string unmarked_problem(int fd) {
    struct stat at;
    if (::fstat(fd, &at) == 0 && (at.st_mode & PARTIAL_MARK)) return "";
    return "it is no partial file a run left unfinished (it may hold the earlier file that a commit could not put "
           "back), so it is kept; move it back or away";
}

// What is at the partial name before this program makes its own: refused unless it
// is this user's regular file that no program holds locked, which is then removed.
void remove_leftover(const OutputFile& file, const std::string& partial) {
    UniqueFd held;
    bool gone = false;
    const std::string problem = leftover_problem(file.folder.get(), partial, &held, gone);
    if (!problem.empty()) throw cannot_open(file, problem);
    if (gone) return;
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) throw busy(file);
        throw output_error("cannot lock " + file.kind, file.partial_path, errno);
    }
    const std::string unmarked = unmarked_problem(held.get());
    if (!unmarked.empty()) throw cannot_open(file, unmarked);
    // Ours, unlocked and marked: left by a program that did not finish.
    if (still_named(file, held.get(), partial) && ::unlinkat(file.folder.get(), partial.c_str(), 0) != 0 && errno != ENOENT)
        throw output_error("cannot remove the earlier partial " + file.kind, file.partial_path, errno);
}

// A new partial file, locked; -1 when it was taken or removed by another program before the lock.
int create_partial(const OutputFile& file, const std::string& partial) {
    UniqueFd made(::openat(file.folder.get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666 | PARTIAL_MARK));
    if (!made.valid()) {
        if (errno == EEXIST) return -1;
        throw output_error("cannot open " + file.kind, file.partial_path, errno);
    }
    if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return -1;
        throw output_error("cannot lock " + file.kind, file.partial_path, errno);
    }
    if (!still_named(file, made.get(), partial)) return -1;
    return made.release();
}

} // namespace

int mark_partial(int fd, bool marked) {
    struct stat at;
    if (::fstat(fd, &at) != 0) return errno;
    const mode_t mode = marked ? (at.st_mode | PARTIAL_MARK) : (at.st_mode & ~PARTIAL_MARK);
    return ::fchmod(fd, mode & 07777) == 0 ? 0 : errno;
}

std::string partial_problem(int folder, const std::string& name) {
    const std::string partial = name + PARTIAL_SUFFIX;
    UniqueFd held;
    bool gone = false;
    const std::string problem = leftover_problem(folder, partial, &held, gone);
    if (!problem.empty() || gone) return problem;
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? "another run is writing it" : std::strerror(errno);
    return unmarked_problem(held.get()); // the lock ends with the descriptor
}

void open_output_file_in(OutputFile& file, int folder, const std::string& name, const std::string& path,
                         const std::string& kind) {
    file.kind = kind;
    file.path = path;
    file.partial_path = path + PARTIAL_SUFFIX;
    file.name = name;
    file.folder = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!file.folder.valid()) throw output_error("cannot open " + kind, file.partial_path, errno);
    const std::string refused = replace_problem(folder, split_file_path(path).folder, name);
    if (!refused.empty()) throw OutputError("cannot replace " + kind + " " + path + ": " + refused);
    const std::string partial = name + PARTIAL_SUFFIX;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (attempt == ATTEMPTS) throw busy(file);
        fd = create_partial(file, partial);
        if (fd < 0) remove_leftover(file, partial);
    }
    file.fd = fd;
    file.buffer.attach(fd);
    file.stream.clear();
}

void open_output_file(OutputFile& file, const std::string& path, const std::string& kind) {
    const FilePath split = split_file_path(path);
    if (split.name.empty()) throw OutputError("cannot replace " + kind + " " + path + ": Is a directory");
    const FolderWalk walk = look_up_folder(split.folder);
    std::string problem = walk.problem;
    if (problem.empty() && !walk.missing.empty()) problem = split.folder + ": No such file or directory";
    if (!problem.empty()) throw OutputError("cannot open " + kind + " " + path + PARTIAL_SUFFIX + ": " + problem);
    open_output_file_in(file, walk.folder.get(), split.name, path, kind);
}

void check_output_file(const OutputFile& file) {
    if (!file.stream) throw output_error("cannot write " + file.kind, file.partial_path, file.buffer.error());
}
