/*
 * Buffers stream output for a file descriptor and manages a file that is written under a temporary
 * name. open_output_file checks the target, locks and empties the partial file and attaches the
 * buffer; drain then writes the collected output whenever the buffer is full or flushed.
 * commit_output_file flushes, syncs and renames. A file that is not committed is flushed and
 * closed by the destructor under its partial name.
 */
#include "app/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/output_error.h"

void DescriptorBuffer::attach(int fd) {
    fd_ = fd;
    error_ = 0;
    setp(buffer_, buffer_ + sizeof buffer_);
}

bool DescriptorBuffer::drain() {
    // After one failure nothing more is written, so later output cannot land behind a gap.
    if (error_ != 0) return false;
    const char* at = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
        // write may take less than asked: 5000 of 8192 bytes leaves 3192 for the next turn.
        const ssize_t written = ::write(fd_, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A return of 0 sets no errno, so EIO stands in for it.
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
    // ch may be eof, a request to flush only; returning it as it is would signal failure.
    return traits_type::not_eof(ch);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

OutputFile::~OutputFile() {
    if (fd < 0) return;
    buffer.pubsync();
    ::close(fd);
}

namespace {

// A directory cannot be replaced by a file, and a file the user made read-only
// stays as it is: both are refused before the first run.
void refuse_unreplaceable_path(const OutputFile& file) {
    struct stat at;
    // lstat looks at a link itself, which passes both tests below because rename replaces the
    // link.
    if (::lstat(file.path.c_str(), &at) != 0) return; // missing, or the partial file's open says why
    if (S_ISDIR(at.st_mode)) throw output_error("cannot replace " + file.kind, file.path, EISDIR);
    // rename needs rights on the directory and not on the file, so a read-only file has to be
    // refused here.
    if (S_ISREG(at.st_mode) && ::faccessat(AT_FDCWD, file.path.c_str(), W_OK, AT_EACCESS) != 0)
        throw output_error("cannot replace " + file.kind, file.path, errno);
}

// error is handed in because the lstat below may overwrite errno.
OutputError open_failure(const OutputFile& file, int error) {
    struct stat at;
    if (::lstat(file.partial_path.c_str(), &at) == 0) {
        if (S_ISLNK(at.st_mode))
            return OutputError("cannot open " + file.kind + " " + file.partial_path +
                               ": it is a symbolic link, which is not followed");
        if (!S_ISREG(at.st_mode) && !S_ISDIR(at.st_mode))
            return OutputError("cannot open " + file.kind + " " + file.partial_path + ": not a regular file");
    }
    return output_error("cannot open " + file.kind, file.partial_path, error);
}

OutputError busy(const OutputFile& file) {
    return OutputError("another run is writing the " + file.kind + " " + file.partial_path);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens and locks the partial file; -1 when it was renamed away between the
// open and the lock (a run just finished), so that the caller opens it anew.
int open_locked_partial(const OutputFile& file) {
    // O_NONBLOCK: a FIFO planted at the name must not block the open.
    const int fd = ::open(file.partial_path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) throw open_failure(file, errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        throw output_error("cannot open " + file.kind, file.partial_path, error);
    }
    // Opening a FIFO for writing succeeds when it has a reader, so the type is checked on the
    // descriptor as well.
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        throw OutputError("cannot open " + file.kind + " " + file.partial_path + ": not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) throw busy(file);
        throw output_error("cannot lock " + file.kind, file.partial_path, error);
    }
    struct stat named;
    // Without this the descriptor could be the file another run has just renamed into place, and
    // emptying it would destroy finished output.
    if (::lstat(file.partial_path.c_str(), &named) != 0 || !same_file(opened, named)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void open_output_file(OutputFile& file, const std::string& path, const std::string& kind) {
    file.kind = kind;
    file.path = path;
    file.partial_path = path + ".partial";
    refuse_unreplaceable_path(file);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (attempt == 10) throw busy(file);
        fd = open_locked_partial(file);
    }
    // Emptied only now that it is ours alone.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw output_error("cannot open " + kind, file.partial_path, error);
    }
    // Set only after every step has succeeded: a failure above closes fd itself, so the destructor
    // must not see it.
    file.fd = fd;
    file.buffer.attach(fd);
    file.stream.clear();
}

void check_output_file(const OutputFile& file) {
    if (!file.stream) throw output_error("cannot write " + file.kind, file.partial_path, file.buffer.error());
}

void commit_output_file(OutputFile& file) {
    file.stream.flush();
    check_output_file(file);
    // Synced before the rename so that path does not name contents that a system crash could still
    // lose.
    if (::fsync(file.fd) != 0) throw output_error("cannot write " + file.kind, file.partial_path, errno);
    // rename replaces whatever is at path, a link included, and follows nothing.
    if (::rename(file.partial_path.c_str(), file.path.c_str()) != 0)
        throw output_error("cannot rename " + file.kind + " " + file.partial_path + " to", file.path, errno);
    const int fd = file.fd;
    // Cleared before close, whose failure throws, so that the destructor does not close the same
    // number again.
    file.fd = -1;
    if (::close(fd) != 0) throw output_error("cannot write " + file.kind, file.path, errno);
}
