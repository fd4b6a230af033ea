// Files a program keeps beside its outputs and reads back later (a log and the
// files beside it, a copy of one, a marker): each must be this user's own
// regular file, reached without following a link, so that nothing another user
// can put in a shared folder is read as the program's own or written through.
// A new one is made with O_EXCL, so that it is this program's file from the start.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "program_base/unique_fd.h"

// Empty when nothing is at name in folder (absent is then set) or when it is this
// user's regular file; otherwise why not: "a symbolic link, which is not
// followed", "a FIFO, not a regular file", "another user's file (uid N)".
std::string own_file_problem(int folder, const std::string& name, bool& absent);
// The same for a file already opened or looked at.
std::string own_file_problem(const struct stat& at);

// Opens this user's regular file at name in folder (flags: O_RDONLY or O_RDWR)
// without following a link, becoming its terminal or blocking on it, and checks
// what was opened; -1 with problem set otherwise.
UniqueFd open_own_file(int folder, const std::string& name, int flags, std::string& problem);

// Makes name in folder as a new file (O_CREAT | O_EXCL, no link followed) with
// mode (less the umask); -1 with problem set when anything is at the name.
UniqueFd make_new_file(int folder, const std::string& name, mode_t mode, std::string& problem);

// Removes this user's regular file at name in folder; empty when it is gone or
// was never there, otherwise why it is kept (another user's, a link, ...).
std::string remove_own_file(int folder, const std::string& name);
