/*
 * Checks the verdict that output_paths_problem gives on the output paths in a ProgramOptions: an
 * empty string when they can be used together, or else one message that starts with the option at
 * fault. Each table test builds a small directory tree, runs rows of paths through the function
 * and compares the exact text. It lists the tree before and after, because judging the paths must
 * not create or remove anything. The last test covers directories that the user may not write in.
 */
#include "app/output_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_files.h"

namespace {

// Sorted because directory iteration has no fixed order, and two listings must compare equal when
// nothing changed. The iterator does not descend through links to directories, so such a link is
// one entry. Only names are compared, not contents.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputPaths, EachPathIsJudgedAgainstTheOthersAndNothingIsMade) {
    TempDir dir;
    ::mkdir(dir.at("r").c_str(), 0777);
    { std::ofstream(dir.at("r/moments.csv")) << "earlier"; }
    ::mkdir(dir.at("r/ge_path.csv").c_str(), 0777); // a results name taken by a directory
    ::mkdir(dir.at("s").c_str(), 0777);
    { std::ofstream(dir.at("file")) << "x"; }
    ::symlink("r", dir.at("to-r").c_str());
    ::symlink("gone", dir.at("dangling").c_str());
    // The name alone takes 250 bytes, and the eight of ".partial" bring it to 258, over the limit
    // of 255 for one name.
    const std::string long_name(250, 'x'); // fits; with ".partial" it does not
    // Taken after the fixtures are in place, so that any difference at the end comes from the
    // function under test.
    const std::vector<std::string> before = listing(dir.path);

    // An empty results string stands for no --results option, and an empty problem means that the
    // paths are accepted.
    struct Case {
        std::string report, results, problem; // in problem, @ stands for the temporary directory
    };
    // The accepted rows come first, then problems of the report alone, then clashes between report
    // and results, then problems of the results directory. Clashes are found by where a path leads
    // and not by its spelling: to-r links to r, so @/to-r/../s/moments.csv climbs back to the
    // temporary directory and ends at @/s/moments.csv. Partial names count too, as the
    // ge_path.csv.partial row shows.
    const Case cases[] = {
        {"@/report.txt", "", ""},
        {"@/report.txt", "@/s", ""},
        {"@/new/report.txt", "@/new", ""}, // the results directory is made first
        {"@/new/report.txt", "@/new/sub", ""},
        {"@/s/report.txt", "@/s/../s/./", ""},
        {"@/s", "", "--report: @/s: a directory, not a regular file"},
        {"@/s/", "", "--report: @/s/ names a directory, not a file"},
        {"/dev/null", "", "--report: /dev/null: a character device, not a regular file"},
        {"@/new/report.txt", "", "--report: @/new/report.txt: the directory @/new does not exist (only the --results directory is made)"},
        {"@/new/report.txt", "@/other", "--report: @/new/report.txt: the directory @/new does not exist (only the --results directory is made)"},
        {"@/" + long_name, "", "--report: @/" + long_name + ": the name of its partial file " + long_name + ".partial is longer than the 255 bytes its file system takes"},
        {"@/same", "@/same", "--report: @/same is where --results makes its directory @/same"},
        {"@/same", "@/same/below", "--report: @/same is where --results makes its directory @/same/below"},
        {"@/s/moments.csv", "@/s", "--report: @/s/moments.csv is the same file as the results file @/s/moments.csv"},
        {"@/s/ge_path.csv.partial", "@/s/", "--report: @/s/ge_path.csv.partial is the same file as the results file @/s/ge_path.csv.partial"},
        {"@/to-r/../s/moments.csv", "@/s", "--report: @/to-r/../s/moments.csv is the same file as the results file @/s/moments.csv"},
        {"@/new/moments.csv", "@/new", "--report: @/new/moments.csv is the same file as the results file @/new/moments.csv"},
        {"@/report.txt", "@/r", "--results: @/r/ge_path.csv: a directory, not a regular file"},
        {"@/report.txt", "@/file", "--results: @/file exists and is not a directory"},
        {"@/report.txt", "@/dangling", "--results: @/dangling is a symbolic link to gone, which does not exist; no directory is made through a link"},
        {"@/report.txt", "@/a/../b", "--results: @/a/../b: @/a does not exist, so @/a/.. leads nowhere; no directory is made only to go back up"},
    };
    // Replaces every @, since one message can name several paths. The search starts from the front
    // again after each replacement, so the temporary directory's own path must contain no @.
    const auto in_dir = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path);
        return text;
    };
    for (const Case& c : cases) {
        ProgramOptions options;
        options.report_path = in_dir(c.report);
        options.results_dir = in_dir(c.results);
        EXPECT_EQ(output_paths_problem(options), in_dir(c.problem)) << c.report << " " << c.results;
    }
    EXPECT_EQ(listing(dir.path), before);
}

TEST(OutputPaths, ThePanelAndTheArraysAreJudgedWithTheOthers) {
    TempDir dir;
    ::mkdir(dir.at("s").c_str(), 0777);
    ::mkdir(dir.at("s/profiles.csv").c_str(), 0777); // the profiles' name taken by a directory
    ::mkdir(dir.at("t").c_str(), 0777);
    const std::vector<std::string> before = listing(dir.path);
    // The report path is the same in every row, so it has no field here; the loop sets it to
    // report.txt.
    struct Case {
        std::string panel, arrays, results, problem; // @ stands for the temporary directory
    };
    // Whether s/profiles.csv matters depends on the panel: with a panel it is one of the results
    // files, so a directory of that name is a problem, while without one the arrays may even take
    // the name. The @/x row has no equal final names: the panel's partial file, @/x.partial, is
    // the arrays' own path.
    const Case cases[] = {
        {"@/p.csv.gz", "@/a.h5", "", ""},
        {"@/new/panel.csv.gz", "@/new/arrays.h5", "@/new", ""}, // in the results directory it makes
        {"", "@/t/profiles.csv", "@/t", ""},                    // without the panel there are no profiles
        {"@/p.csv.gz", "", "@/s", "--results: @/s/profiles.csv: a directory, not a regular file"},
        {"@/t", "", "", "--panel: @/t: a directory, not a regular file"},
        {"/dev/null", "", "", "--panel: /dev/null: a character device, not a regular file"},
        {"", "@/t/", "", "--arrays: @/t/ names a directory, not a file"},
        {"@/missing/p.csv.gz", "", "@/t",
         "--panel: @/missing/p.csv.gz: the directory @/missing does not exist (only the --results directory is made)"},
        {"@/report.txt", "", "", "--panel: @/report.txt is the same file as the --report file @/report.txt"},
        {"@/t/moments.csv", "", "@/t", "--panel: @/t/moments.csv is the same file as the results file @/t/moments.csv"},
        {"@/t/profiles.csv", "", "@/t", "--panel: @/t/profiles.csv is the same file as the results file @/t/profiles.csv"},
        {"@/x", "@/x.partial", "", "--arrays: @/x.partial is the same file as the --panel file @/x.partial"},
        {"", "@/u", "@/u/r", "--arrays: @/u is where --results makes its directory @/u/r"},
    };
    const auto in_dir = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path);
        return text;
    };
    for (const Case& c : cases) {
        ProgramOptions options;
        options.report_path = dir.at("report.txt");
        options.panel_path = in_dir(c.panel);
        options.arrays_path = in_dir(c.arrays);
        options.results_dir = in_dir(c.results);
        EXPECT_EQ(output_paths_problem(options), in_dir(c.problem)) << c.panel << " " << c.arrays << " " << c.results;
    }
    EXPECT_EQ(listing(dir.path), before);
}

TEST(OutputPaths, AResultsPathThatCannotBeWrittenOrMadeIsRefused) {
    // Mode 0555 lets an ordinary user list and enter the directory but not create in it. Root is
    // not held to that, so neither message would appear.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; tests/program/path_checks.sh runs as both";
    TempDir dir;
    ::mkdir(dir.at("read-only").c_str(), 0555);
    ProgramOptions options;
    options.report_path = dir.at("report.txt");
    options.results_dir = dir.at("read-only");
    EXPECT_EQ(output_paths_problem(options),
              "--results: " + dir.at("read-only") + " cannot be written: Permission denied");
    // The first path exists and is itself unwritable. This one is still to be made, so the message
    // names both the new directory and the parent that refuses it.
    options.results_dir = dir.at("read-only/new");
    EXPECT_EQ(output_paths_problem(options), "--results: " + dir.at("read-only/new") + " cannot be created in " +
                                                 dir.at("read-only") + ": Permission denied");
}

} // namespace
