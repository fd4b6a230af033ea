/*
 * Resolves a directory path by hand instead of leaving it to the system, so that each symbolic
 * link can be judged before it is followed. look_up_folder keeps a queue of names still to walk
 * and one open directory; each name is opened relative to that directory, and then either becomes
 * the new directory, is replaced in the queue by the link's target, or starts the list of missing
 * directories. make_folder runs that walk first and then creates the missing names one by one
 * below the directory it ended in. Failures are returned as text in `problem`, and the walk stops
 * at the first one.
 */
#include "program_base/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace {

constexpr int MOST_LINKS = 40; // as the system's own walk

// One name still to be walked. The link index lets a missing name be blamed on the link that led
// to it.
struct Component {
    std::string name;
    int link = -1; // index of the link whose target it comes from; -1: the path itself
};

struct FollowedLink {
    std::string shown, target;
};

// Empty parts and "." are dropped and ".." is kept, as it has to be walked: "/a//b/./../c" gives
// a, b, .., c. The leading slash leaves no trace here, so callers look at path[0] themselves. The
// loop ends because the last part sets start to size + 1.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

std::string shown_folder(const std::string& shown) { return shown.empty() ? "." : shown; }

std::string system_reason(const std::string& shown, int error) { return shown_folder(shown) + ": " + std::strerror(error); }

// An empty path starts in the working directory, like a relative one. O_PATH needs no read
// permission on the directory, and the descriptor still serves as the base of the *at calls.
UniqueFd open_start(const std::string& path) {
    return UniqueFd(::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// 0, or the errno of reading the link opened at link_fd.
int read_link(int link_fd, std::string& target) {
    // The empty name makes readlinkat read the link that link_fd itself refers to, so the target
    // comes from the same link that was judged, even if the name has been replaced since.
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link_fd, "", buffer.data(), buffer.size());
    if (length < 0) return errno;
    // readlinkat cuts a long target short without an error, so a completely filled buffer may hold
    // only part of it and counts as too long.
    if (static_cast<std::size_t>(length) >= buffer.size()) return ENAMETOOLONG;
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return 0;
}

} // namespace

bool may_follow_link(const struct stat& folder, const struct stat& link, uid_t caller) {
    // Both bits are needed: a directory of mode 1777 is restricted, while one of mode 1775 or 0777
    // is not.
    const bool shared_sticky = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared_sticky || link.st_uid == caller || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

std::string link_problem(int folder, const struct stat& link, const std::string& folder_shown) {
    struct stat at;
    if (::fstat(folder, &at) != 0) return std::strerror(errno);
    if (may_follow_link(at, link, ::geteuid())) return "";
    return "a symbolic link of another user (uid " + std::to_string(link.st_uid) +
           ") in the world-writable sticky directory " + shown_folder(folder_shown) + ", which is not followed";
}

// Only the last slash counts: "a/b/" gives {"a/b", ""} and "a/.." gives {"a", ""}. A slash at
// position 0 is kept as the folder "/", since the text before it would be empty.
FilePath split_file_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    FilePath split;
    split.name = slash == std::string::npos ? path : path.substr(slash + 1);
    split.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (split.name == "." || split.name == "..") split.name.clear();
    return split;
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

long longest_name(int folder) {
    // fpathconf returns -1 both on failure and when there is no fixed limit; NAME_MAX stands in
    // for either.
    const long longest = ::fpathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? longest : NAME_MAX;
}

FolderWalk look_up_folder(const std::string& path) {
    FolderWalk walk;
    walk.folder = open_start(path);
    walk.shown = !path.empty() && path[0] == '/' ? "/" : "";
    if (!walk.folder.valid()) {
        walk.problem = system_reason(walk.shown, errno);
        return walk;
    }
    // The queue starts with the path's own names; the names of a link's target go in front of what
    // is left of them.
    std::deque<Component> todo;
    for (const std::string& part : components(path)) todo.push_back({part, -1});
    std::vector<FollowedLink> links;
    std::string missing_shown; // the first missing directory as the path spells it

    while (!todo.empty()) {
        const Component next = todo.front();
        todo.pop_front();
        // Below a missing directory there is nothing to open, so the remaining names are only
        // checked and collected. They are all the path's own: a link's names stand ahead of them
        // in the queue and are used up by now.
        if (!walk.missing.empty()) {
            if (next.name == "..") {
                walk.problem = missing_shown + " does not exist, so " + join_path(missing_shown, "..") +
                               " leads nowhere; no directory is made only to go back up";
                return walk;
            }
            // The new directories will be made below walk.folder, so the limit of its file system
            // is the one that applies.
            if (static_cast<long>(next.name.size()) > longest_name(walk.folder.get())) {
                walk.problem = system_reason(join_path(missing_shown, next.name), ENAMETOOLONG);
                return walk;
            }
            walk.missing.push_back(next.name);
            missing_shown = join_path(missing_shown, next.name);
            continue;
        }
        const std::string shown = join_path(walk.shown, next.name);
        // With O_PATH and O_NOFOLLOW together a link is opened as itself instead of failing, so
        // the fstat, the judgement and the reading below all concern this one object.
        UniqueFd opened(::openat(walk.folder.get(), next.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!opened.valid()) {
            if (errno != ENOENT) {
                walk.problem = system_reason(shown, errno);
                return walk;
            }
            // The name came out of a link's target, so the message names that link and not a path
            // the user never wrote.
            if (next.link >= 0) {
                const FollowedLink& link = links[next.link];
                walk.problem = link.shown + " is a symbolic link to " + link.target +
                               ", which does not exist; no directory is made through a link";
                return walk;
            }
            if (static_cast<long>(next.name.size()) > longest_name(walk.folder.get())) {
                walk.problem = system_reason(shown, ENAMETOOLONG);
                return walk;
            }
            walk.missing.push_back(next.name);
            missing_shown = shown;
            continue;
        }
        struct stat at;
        if (::fstat(opened.get(), &at) != 0) {
            walk.problem = system_reason(shown, errno);
            return walk;
        }
        if (S_ISLNK(at.st_mode)) {
            // walk.folder is still the directory that holds the link, which is the one whose mode
            // and owner the rule needs.
            const std::string refused = link_problem(walk.folder.get(), at, walk.shown);
            if (!refused.empty()) {
                walk.problem = shown + ": " + refused;
                return walk;
            }
            std::string target;
            // The count is tested before reading, so 40 links are followed and the 41st gives
            // ELOOP. This is also what ends a walk through links that lead to each other.
            const int error = links.size() == MOST_LINKS ? ELOOP : read_link(opened.get(), target);
            if (error != 0) {
                walk.problem = system_reason(shown, error);
                return walk;
            }
            links.push_back({shown, target});
            const std::vector<std::string> parts = components(target);
            // Pushed in reverse so that they come out in order: with c still to walk, a link to
            // "x/y" pushes y, then x, and the queue reads x, y, c. A relative target goes on from
            // walk.folder, which has not moved.
            for (auto part = parts.rbegin(); part != parts.rend(); ++part)
                todo.push_front({*part, static_cast<int>(links.size()) - 1});
            if (!target.empty() && target[0] == '/') {
                walk.folder = open_start("/");
                walk.shown = "/";
            }
            continue;
        }
        if (!S_ISDIR(at.st_mode)) {
            walk.problem = shown + " exists and is not a directory";
            return walk;
        }
        // Reached by directories only, so walk.folder can be the base of the next openat. `shown`
        // keeps the spelling of the walk: ".." after "a" reads "a/..".
        walk.folder = std::move(opened);
        walk.shown = shown;
    }
    return walk;
}

FolderWalk make_folder(const std::string& path) {
    FolderWalk walk = look_up_folder(path);
    // The directories this call made, each with the one it was made in: a make
    // that fails part way removes them again, so it leaves nothing behind.
    std::vector<std::pair<UniqueFd, std::string>> made;
    // A problem found by the lookup skips the loop, and nothing is made. Each round takes the
    // outermost missing name, so its parent is open by then.
    while (walk.problem.empty() && !walk.missing.empty()) {
        const std::string name = walk.missing.front();
        const std::string shown = join_path(walk.shown, name);
        // EEXIST is accepted because another process may have made the directory since the lookup;
        // the open below decides whether what is there can be used.
        if (::mkdirat(walk.folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            walk.problem = system_reason(shown, errno);
            break;
        }
        // Opened anew without following: a link put there since is refused, not followed.
        UniqueFd opened(::openat(walk.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (!opened.valid()) {
            walk.problem = system_reason(shown, errno);
            break;
        }
        // The parent's descriptor moves into the list instead of being dropped, because the
        // removal below needs it to name the directory.
        made.emplace_back(std::move(walk.folder), name);
        walk.folder = std::move(opened);
        walk.shown = shown;
        walk.missing.erase(walk.missing.begin());
    }
    // Innermost first, as AT_REMOVEDIR removes only empty directories and a parent is not empty
    // while its child is there.
    if (!walk.problem.empty())
        for (auto it = made.rbegin(); it != made.rend(); ++it) ::unlinkat(it->first.get(), it->second.c_str(), AT_REMOVEDIR);
    return walk;
}
