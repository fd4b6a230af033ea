// Whether a finished file may be renamed over what is at its name. Only a
// regular file is ever replaced, or a link, which the rename replaces without
// writing through it: a device, FIFO, socket or directory is never touched,
// even when a link leads to it (--report /dev/null, /dev/stdout). A regular
// file is kept when its mode bits do not let this user write it, judged the
// same way for root, whom the system would let write anything; and so is
// another user's file or link in a sticky directory, which the system lets
// only its owner, the directory's owner or root replace.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct Caller {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // supplementary
};
Caller this_caller(); // the effective user and groups

// What a file of this mode is, in the words of a refusal: "a directory", "a FIFO",
// "a symbolic link", ... ("not a regular file" for any other that is not one).
const char* file_kind(mode_t mode);

// The write bit of the caller's class (owner, group or other), privileges aside.
bool mode_lets_write(const struct stat& file, const Caller& caller);

// Empty when a finished file may be put at name in folder (folder_shown: the
// directory as the user gave it, for messages); otherwise why not, to follow
// "<path>: ".
std::string replace_problem(int folder, const std::string& folder_shown, const std::string& name);

// Empty when new files can be made in folder: the system lets this user write
// there (faccessat) and it is not a file system of the kernel's own (proc, sysfs,
// cgroup, devpts, ...), where nothing can be made whatever the mode bits say
// (--report /proc/self/fd/1); otherwise why not.
std::string new_file_problem(int folder);
