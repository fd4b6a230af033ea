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
    // With /a existing and b/c missing, /a/b/c gives the identity of /a and {b, c}. A file name
    // added by location() is listed here even when the file exists, so files compare by directory
    // and name.
    std::vector<std::string> below;

    bool holds(const Location& other) const { // the same path as other, or one of its directories
        // The size test comes before std::equal, which would otherwise read past the end of a
        // shorter other.below. {b} holds {b, c}; {b, d} does not.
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
    // The partial name is the longer of the two, so a fit here covers the finished name as well.
    if (static_cast<long>(partial.size()) > longest)
        return "the name of its partial file " + partial + " is longer than the " + std::to_string(longest) +
               " bytes its file system takes";
    if (!walk.missing.empty()) return "";
    return replace_problem(walk.folder.get(), walk.shown, name);
}

std::string prefixed(const std::string& option, const std::string& path, const std::string& problem) {
    // A walk's problem may already begin with the path; rfind at position 0 is a starts-with test
    // that avoids printing it twice.
    if (problem.rfind(path, 0) == 0) return option + ": " + problem;
    return option + ": " + path + ": " + problem;
}

struct Output {
    std::string shown;
    Location at;
};

// A file the program writes at a path of its own: its directory must exist or be the
// results directory or one of the parents made for it. Empty when it can be written.
std::string lone_file_problem(const std::string& option, const std::string& path, const std::string& dir,
                              const FolderWalk& results, Output& at, Output& partial) {
    const FilePath split = split_file_path(path);
    if (split.name.empty()) return option + ": " + path + " names a directory, not a file";
    const FolderWalk folder = look_up_folder(split.folder);
    if (!folder.problem.empty()) return prefixed(option, path, folder.problem);
    const Location folder_at = location(folder);
    if (!folder.missing.empty() && !(!dir.empty() && folder_at.holds(location(results))))
        return option + ": " + path + ": the directory " + split.folder +
               " does not exist (only the --results directory is made)";
    const std::string problem = file_problem(folder, split.name);
    if (!problem.empty()) return option + ": " + path + ": " + problem;
    if (folder.missing.empty()) {
        const std::string refused = unwritable(folder);
        if (!refused.empty()) return option + ": " + path + " cannot be written in " + shown_folder(folder) + ": " + refused;
    }
    at = {path, location(folder, split.name)};
    partial = {path + PARTIAL_SUFFIX, location(folder, split.name + PARTIAL_SUFFIX)};
    return "";
}

} // namespace

std::string output_paths_problem(const ProgramOptions& options) {
    std::vector<Output> results_files; // each results file and its partial file
    FolderWalk results;
    const std::string& dir = options.results_dir;
    if (!dir.empty()) {
        results = look_up_folder(dir);
        if (!results.problem.empty()) return prefixed("--results", dir, results.problem);
        std::vector<const char*> names{GE_PATH_FILE, MOMENTS_FILE, PARAMETERS_FILE};
        if (!options.panel_path.empty()) names.push_back(PROFILES_FILE); // the profiles go with the panel
        for (const char* name : names) {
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

    // The report, then the files of the options that name one; each is judged, then
    // compared with the results directory, its files and the files judged before it.
    const struct {
        const char* option;
        const std::string& path;
    } lone_files[] = {{"--report", options.report_path}, {"--panel", options.panel_path}, {"--arrays", options.arrays_path}};
    std::vector<std::pair<std::string, Output>> earlier; // each lone file and its partial file, with its option
    for (const auto& file : lone_files) {
        if (file.path.empty()) continue; // not asked for (the report always is)
        Output at, partial;
        const std::string problem = lone_file_problem(file.option, file.path, dir, results, at, partial);
        if (!problem.empty()) return problem;
        const std::string option = file.option;
        for (const Output& mine : {at, partial}) {
            if (!dir.empty() && mine.at.holds(location(results)))
                return option + ": " + file.path + " is where --results makes its directory " + dir;
            for (const Output& other : results_files)
                if (mine.at == other.at)
                    return option + ": " + file.path + " is the same file as the results file " + other.shown;
            for (const auto& other : earlier)
                if (mine.at == other.second.at)
                    return option + ": " + file.path + " is the same file as the " + other.first + " file " +
                           other.second.shown;
        }
        earlier.push_back({option, at});
        earlier.push_back({option, partial});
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
