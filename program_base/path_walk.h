// Paths walked one component at a time, each opened relative to the directory
// before it without following a link: a link is read and its target walked the
// same way, so what the program checks is the directory it then writes in, and
// a link that another user planted in a shared sticky directory such as /tmp
// is never followed, whatever the system's own protection is set to.
// `..` is the parent of the directory reached so far, as the system reads it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "program_base/unique_fd.h"

struct FolderWalk {
    UniqueFd folder;                  // the deepest directory of the path that exists (O_PATH)
    std::string shown;                // that directory as the walk reached it, for messages
    std::vector<std::string> missing; // the path's directories below it that do not exist, outermost first
    std::string problem;              // why the path cannot be used; empty when it can
};

// Walks path (relative paths from the working directory) and changes nothing.
// A missing directory reached through a link, or left again by `..`, is a
// problem: no directory is ever made through a link or only to go back up.
FolderWalk look_up_folder(const std::string& path);

// Walks path and makes its missing directories; on success `folder` is the
// path's own directory and `missing` is empty. A make that fails part way
// removes the directories it made.
FolderWalk make_folder(const std::string& path);

// The kernel's protected-symlinks rule, applied by the program itself: a link
// in a world-writable sticky directory is followed only when it belongs to the
// caller, to root or to the directory's owner.
bool may_follow_link(const struct stat& folder, const struct stat& link, uid_t caller);

// Empty when the link (its lstat: `link`) in the directory `folder` may be
// followed; otherwise why not, to follow "<the link's path>: ".
std::string link_problem(int folder, const struct stat& link, const std::string& folder_shown);

// A file's path split into its directory and its name: "a/b" -> {"a", "b"},
// "b" -> {".", "b"}, "/b" -> {"/", "b"}. The name is empty when the path
// names a directory rather than a file (a trailing slash, ".", "..").
struct FilePath {
    std::string folder, name;
};
FilePath split_file_path(const std::string& path);

// "a" + "b" -> "a/b"; "" + "b" -> "b"; "/" + "b" -> "/b".
std::string join_path(const std::string& folder, const std::string& name);

// The longest file name the file system of folder takes.
long longest_name(int folder);
