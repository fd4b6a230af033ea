/*
 * Reads a file in pieces through one descriptor, closed before each return once open; a failure
 * gives false and a one-line problem.
 */
#include "program_base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t MAX_FILE_BYTES = 1 << 20;

} // namespace

bool read_text_file(const std::string& path, std::string& text, std::string& problem, const std::string& kind) {
    // Opened without blocking (a FIFO with no writer would wait for one) and judged before it is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat at;
    // The open descriptor is judged, not the path, so the file checked is the file read.
    if (::fstat(fd, &at) != 0 || !S_ISREG(at.st_mode)) {
        problem = path + ": cannot be read: " +
                  (S_ISREG(at.st_mode) ? std::strerror(errno) : S_ISDIR(at.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        ::close(fd);
        return false;
    }
    std::vector<char> buffer(65536); // not on the stack, which may be small
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Built before close, which may change errno.
            problem = path + ": cannot be read: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        // Appended, never cleared: what text held before stays and counts towards the limit, and a
        // failure leaves the pieces read so far.
        text.append(buffer.data(), static_cast<std::size_t>(got));
        // A total of exactly 1048576 bytes passes; one more fails.
        if (text.size() > MAX_FILE_BYTES) {
            problem = path + ": larger than " + kind + " can be (1 MiB)";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

