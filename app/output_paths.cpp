#include "app/output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/results_files.h"
#include "program_base/output_file.h"
#include "program_base/path_walk.h"
#include "program_base/replace_check.h"

namespace {

// Where a path leads: the deepest directory of it that exists, and the names below it.
struct Location {
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> below;

    bool holds(const Location& other) const { // the same path as other, or one of its directories
        return device == other.device && inode == other.inode && below.size() <= other.below.size() &&
               std::equal(below.begin(), below.end(), other.below.begin());
    }
    bool operator==(const Location& other) const { return holds(other) && below.size() == other.below.size(); }
};

Location location(const FolderWalk& walk, const std::string& name = "") {
    struct stat at {};
    ::fstat(walk.folder.get(), &at);
    Location found{at.st_dev, at.st_ino, walk.missing};
    if (!name.empty()) found.below.push_back(name);
    return found;
}

// Empty when new files can be made in the deepest existing directory of a walk; otherwise why not.
std::string unwritable(const FolderWalk& walk) { return new_file_problem(walk.folder.get()); }

std::string shown_folder(const FolderWalk& walk) { return walk.shown.empty() ? "." : walk.shown; }

// The problem with a file to be written at name in the walk's directory, itself existing or not.
std::string file_problem(const FolderWalk& walk, const std::string& name) {
    const std::string partial = name + PARTIAL_SUFFIX;
    const long longest = longest_name(walk.folder.get());
    if (static_cast<long>(partial.size()) > longest)
        return "the name of its partial file " + partial + " is longer than the " + std::to_string(longest) +
               " bytes its file system takes";
    if (!walk.missing.empty()) return "";
    return replace_problem(walk.folder.get(), walk.shown, name);
}

std::string prefixed(const std::string& option, const std::string& path, const std::string& problem) {
    if (problem.rfind(path, 0) == 0) return option + ": " + problem;
    return option + ": " + path + ": " + problem;
}

struct Output {
    std::string shown;
    Location at;
};

} // namespace

std::string output_paths_problem(const ProgramOptions& options) {
    std::vector<Output> results_files; // each results file and its partial file
    FolderWalk results;
    const std::string& dir = options.results_dir;
    if (!dir.empty()) {
        results = look_up_folder(dir);
        if (!results.problem.empty()) return prefixed("--results", dir, results.problem);
        for (const char* name : {GE_PATH_FILE, MOMENTS_FILE, PARAMETERS_FILE}) {
            const std::string shown = join_path(dir, name);
            const std::string problem = file_problem(results, name);
            if (!problem.empty()) return "--results: " + shown + ": " + problem;
            results_files.push_back({shown, location(results, name)});
            results_files.push_back({shown + PARTIAL_SUFFIX, location(results, name + std::string(PARTIAL_SUFFIX))});
        }
        const std::string refused = unwritable(results);
        if (!refused.empty())
            return "--results: " + dir +
                   (results.missing.empty() ? " cannot be written: " : " cannot be created in " + shown_folder(results) + ": ") +
                   refused;
    }

    const std::string& report = options.report_path;
    const FilePath split = split_file_path(report);
    if (split.name.empty()) return "--report: " + report + " names a directory, not a file";
    const FolderWalk folder = look_up_folder(split.folder);
    if (!folder.problem.empty()) return prefixed("--report", report, folder.problem);
    const Location folder_at = location(folder);
    if (!folder.missing.empty() && !(!dir.empty() && folder_at.holds(location(results))))
        return "--report: " + report + ": the directory " + split.folder +
               " does not exist (only the --results directory is made)";
    const std::string problem = file_problem(folder, split.name);
    if (!problem.empty()) return "--report: " + report + ": " + problem;
    if (folder.missing.empty()) {
        const std::string refused = unwritable(folder);
        if (!refused.empty()) return "--report: " + report + " cannot be written in " + shown_folder(folder) + ": " + refused;
    }

    for (const Location& mine : {location(folder, split.name), location(folder, split.name + PARTIAL_SUFFIX)}) {
        if (!dir.empty() && mine.holds(location(results)))
            return "--report: " + report + " is where --results makes its directory " + dir;
        for (const Output& other : results_files)
            if (mine == other.at) return "--report: " + report + " is the same file as the results file " + other.shown;
    }
    return "";
}

std::string written_file_problem(const std::string& option, const std::string& path) {
    const FilePath split = split_file_path(path);
    if (split.name.empty()) return option + ": " + path + " names a directory, not a file";
    const FolderWalk folder = look_up_folder(split.folder);
    if (!folder.problem.empty()) return prefixed(option, path, folder.problem);
    if (!folder.missing.empty()) return option + ": " + path + ": the directory " + split.folder + " does not exist";
    const std::string problem = file_problem(folder, split.name);
    if (!problem.empty()) return option + ": " + path + ": " + problem;
    const std::string refused = unwritable(folder);
    if (!refused.empty()) return option + ": " + path + " cannot be written in " + shown_folder(folder) + ": " + refused;
    return "";
}
