/*
 * Opens, makes and removes files by name in a folder given as a descriptor, refusing links, things
 * that are not regular files and files of other users. One test on a stat result serves all the
 * checks: open_own_file applies it before and after opening, and remove_own_file applies it before
 * unlinking. A refusal comes back as text.
 */
#include "program_base/own_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "program_base/replace_check.h"

namespace {

std::string kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link, which is not followed";
    const std::string kind = file_kind(mode);
    // Avoids saying the phrase twice; "a FIFO" becomes "a FIFO, not a regular file".
    return kind == "not a regular file" ? kind : kind + ", not a regular file";
}

// Inode numbers repeat across file systems, so the device must match too.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

std::string own_file_problem(const struct stat& at) {
    if (!S_ISREG(at.st_mode)) return kind_of(at.st_mode);
    if (at.st_uid != ::geteuid()) return "another user's file (uid " + std::to_string(at.st_uid) + ")";
    return "";
}

std::string own_file_problem(int folder, const std::string& name, bool& absent) {
    struct stat at;
    absent = false;
    if (::fstatat(folder, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return std::strerror(errno);
        absent = true;
        return "";
    }
    return own_file_problem(at);
}

UniqueFd open_own_file(int folder, const std::string& name, int flags, std::string& problem) {
    struct stat named;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        problem = std::strerror(errno);
        return UniqueFd();
    }
    problem = own_file_problem(named);
    if (!problem.empty()) return UniqueFd();
    // Checked before it is opened, so that no FIFO or device is ever opened; and after.
    UniqueFd opened(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.valid()) {
        // With O_NOFOLLOW, a link put at the name since the first look makes openat fail with
        // ELOOP.
        problem = errno == ELOOP ? kind_of(S_IFLNK) : std::strerror(errno);
        return UniqueFd();
    }
    struct stat at;
    if (::fstat(opened.get(), &at) != 0) {
        problem = std::strerror(errno);
        return UniqueFd();
    }
    problem = own_file_problem(at);
    // Another regular file of this user would pass the ownership test, so the identity is compared
    // with what was first seen.
    if (problem.empty() && !same_file(at, named)) problem = "it was replaced while it was opened";
    if (!problem.empty()) return UniqueFd();
    return opened;
}

UniqueFd make_new_file(int folder, const std::string& name, mode_t mode, std::string& problem) {
    UniqueFd made(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!made.valid()) problem = std::strerror(errno);
    return made;
}

std::string remove_own_file(int folder, const std::string& name) {
    bool absent = false;
    const std::string problem = own_file_problem(folder, name, absent);
    if (!problem.empty() || absent) return problem;
    // ENOENT means that the file went away after the check, which is the result wanted.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return std::strerror(errno);
    return "";
}
