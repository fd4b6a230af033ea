/*
 * Finds out before any work is done whether an output could later be put in place by a rename, and
 * changes nothing in doing so. replace_problem judges what already stands under the name, and
 * new_file_problem judges whether the directory takes a new file at all. Both answer with an empty
 * string or with the reason as text. They look names up relative to an open directory descriptor,
 * and folder_shown serves the messages only.
 */
#include "program_base/replace_check.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "program_base/path_walk.h"

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100444 becomes
// "0444".
std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// In a sticky directory (such as /tmp) only a file's owner, the directory's or root
// may rename over it: found here rather than at the rename, after the runs.
std::string sticky_problem(int folder, const struct stat& file, const std::string& folder_shown) {
    struct stat at;
    if (::fstat(folder, &at) != 0) return std::strerror(errno);
    const uid_t caller = ::geteuid();
    if (!(at.st_mode & S_ISVTX) || caller == 0 || file.st_uid == caller || at.st_uid == caller) return "";
    return "it belongs to another user (uid " + std::to_string(file.st_uid) + ") in the sticky directory " +
           (folder_shown.empty() ? "." : folder_shown) + ", so it is kept";
}

} // namespace

// A regular file would also get the last text, so callers test S_ISREG first.
const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// The effective ids, which are the ones the system checks file access by. The first getgroups call
// only asks for the number of groups; if the second fails, its -1 becomes an empty list.
Caller this_caller() {
    Caller caller{::geteuid(), ::getegid(), {}};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        caller.groups.resize(static_cast<std::size_t>(count));
        caller.groups.resize(static_cast<std::size_t>(std::max(0, ::getgroups(count, caller.groups.data()))));
    }
    return caller;
}

// The first class that matches decides alone, as in the system's own check: the owner of a file of
// mode 0466 may not write it, although group and others may. Uid 0 gets no exemption here.
bool mode_lets_write(const struct stat& file, const Caller& caller) {
    if (file.st_uid == caller.uid) return file.st_mode & S_IWUSR;
    const bool in_group = file.st_gid == caller.gid ||
                          std::find(caller.groups.begin(), caller.groups.end(), file.st_gid) != caller.groups.end();
    return file.st_mode & (in_group ? S_IWGRP : S_IWOTH);
}

std::string replace_problem(int folder, const std::string& folder_shown, const std::string& name) {
    struct stat at;
    // Looks at the entry itself and not at what a link leads to. With no entry there is nothing to
    // replace, hence no problem.
    if (::fstatat(folder, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return "";
        return std::strerror(errno);
    }
    if (S_ISREG(at.st_mode)) {
        // A rename asks for rights on the directory, not on the file it replaces, so without this
        // test a read-only file would be overwritten.
        if (!mode_lets_write(at, this_caller()))
            return "read-only for this user (mode " + octal_mode(at.st_mode) + "), so it is kept";
        return sticky_problem(folder, at, folder_shown);
    }
    if (!S_ISLNK(at.st_mode)) return std::string(file_kind(at.st_mode)) + ", not a regular file";
    // The link has to pass two rules, each by the link's own owner: whether it may be followed,
    // and whether this user may rename over it in a sticky directory.
    std::string refused = link_problem(folder, at, folder_shown);
    if (refused.empty()) refused = sticky_problem(folder, at, folder_shown);
    if (!refused.empty()) return refused;
    // Where the link leads, as the system follows it (also /proc's links to pipes and terminals).
    struct stat target;
    if (::fstatat(folder, name.c_str(), &target, 0) != 0) {
        if (errno == ENOENT) return ""; // a dangling link is replaced like any other
        return std::string("cannot tell where the symbolic link leads: ") + std::strerror(errno);
    }
    // Only the kind of the target counts; its mode and owner are not looked at, since the rename
    // replaces the link and leaves the target alone.
    if (S_ISREG(target.st_mode)) return "";
    return std::string("a symbolic link to ") + file_kind(target.st_mode) + ", not to a regular file";
}

std::string new_file_problem(int folder) {
    // Making an entry takes both write and search permission on the directory. AT_EACCESS tests
    // with the effective ids, as this_caller does; plain faccessat would use the real ones. A file
    // system mounted read-only is reported here too.
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
    struct statfs system;
    // If the file system cannot be identified, the permission test above stands as the answer.
    if (::fstatfs(folder, &system) != 0) return "";
    // Permission bits do not settle the matter on these file systems: the kernel provides their
    // entries, so a directory may look writable and still take no ordinary file. They are
    // recognised by the type number that fstatfs reports.
    static const struct {
        long magic;
        const char* name;
    } KERNEL_OWN[] = {{PROC_SUPER_MAGIC, "proc"},         {SYSFS_MAGIC, "sysfs"},
                      {CGROUP_SUPER_MAGIC, "cgroup"},     {CGROUP2_SUPER_MAGIC, "cgroup2"},
                      {DEVPTS_SUPER_MAGIC, "devpts"},     {DEBUGFS_MAGIC, "debugfs"},
                      {TRACEFS_MAGIC, "tracefs"},         {SECURITYFS_MAGIC, "securityfs"},
                      {BPF_FS_MAGIC, "bpf"},              {PSTOREFS_MAGIC, "pstore"},
                      {EFIVARFS_MAGIC, "efivarfs"},       {SELINUX_MAGIC, "selinuxfs"}};
    for (const auto& own : KERNEL_OWN)
        if (system.f_type == own.magic)
            return std::string("it is on the ") + own.name + " file system, where no file can be made";
    return "";
}
