#include "program_base/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "program_base/output_error.h"
#include "tests/support/test_files.h"

namespace {

bool exists(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0;
}

bool is_regular(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0 && S_ISREG(at.st_mode);
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool marked(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0 && (at.st_mode & PARTIAL_MARK);
}

// The message of the OutputError that opening path throws, or "" if it opens.
std::string open_problem(const std::string& path) {
    try {
        OutputFile file;
        open_output_file(file, path, "report file");
    } catch (const OutputError& failure) {
        return failure.what();
    }
    return "";
}

TEST(OutputFile, IsWrittenBesideItsPathLineByLineAndRenamedOverItWhenCommitted) {
    TempDir dir;
    const std::string path = dir.at("report.txt");
    write_text(path, "previous\n");
    OutputFile file;
    open_output_file(file, path, "report file");
    EXPECT_EQ(file.partial_path, path + ".partial");
    EXPECT_EQ(read_file(file.partial_path), "");
    file.stream << "W2 = 21000" << std::endl;
    check_output_file(file);
    EXPECT_EQ(read_file(file.partial_path), "W2 = 21000\n") << "each line reaches the file when it ends";
    EXPECT_EQ(read_file(path), "previous\n");
    commit_output_files({&file});
    EXPECT_EQ(read_file(path), "W2 = 21000\n");
    EXPECT_FALSE(exists(path + ".partial"));
}

TEST(OutputFile, ALinkAtThePathIsReplacedNeverFollowed) {
    TempDir dir;
    write_text(dir.at("victim"), "someone else's file\n");
    ASSERT_EQ(::symlink(dir.at("victim").c_str(), dir.at("report.txt").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), dir.at("dangling.txt").c_str()), 0);
    for (const char* name : {"report.txt", "dangling.txt"}) {
        OutputFile file;
        open_output_file(file, dir.at(name), "report file");
        file.stream << "new" << std::endl;
        commit_output_files({&file});
        EXPECT_TRUE(is_regular(dir.at(name))) << name;
        EXPECT_EQ(read_file(dir.at(name)), "new\n");
    }
    EXPECT_EQ(read_file(dir.at("victim")), "someone else's file\n");
    EXPECT_FALSE(exists(dir.at("elsewhere"))) << "nothing is created through a dangling link";
}

TEST(OutputFile, RefusesWhatIsNotARegularFileAtThePartialNameWithoutBlocking) {
    TempDir dir;
    write_text(dir.at("victim"), "someone else's file\n");
    const std::string path = dir.at("report.txt"), partial = path + ".partial";
    const std::string link_problem =
        "cannot open report file " + partial + ": it is a symbolic link, which is not followed";

    ASSERT_EQ(::symlink(dir.at("victim").c_str(), partial.c_str()), 0);
    EXPECT_EQ(open_problem(path), link_problem);
    EXPECT_EQ(read_file(dir.at("victim")), "someone else's file\n");
    ::unlink(partial.c_str());

    ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), partial.c_str()), 0);
    EXPECT_EQ(open_problem(path), link_problem);
    EXPECT_FALSE(exists(dir.at("elsewhere")));
    ::unlink(partial.c_str());

    // A FIFO without a reader, then with one: neither blocks, both are refused.
    ASSERT_EQ(::mkfifo(partial.c_str(), 0666), 0);
    EXPECT_EQ(open_problem(path), "cannot open report file " + partial + ": not a regular file");
    const int reader = ::open(partial.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(open_problem(path), "cannot open report file " + partial + ": not a regular file");
    ::close(reader);
    ::unlink(partial.c_str());

    ASSERT_EQ(::mkdir(partial.c_str(), 0777), 0);
    EXPECT_EQ(open_problem(path), "cannot open report file " + partial + ": Is a directory");
}

TEST(OutputFile, RefusesAPathThatCannotBeReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.at("report.txt").c_str(), 0777), 0);
    write_text(dir.at("kept.txt"), "protected\n");
    ASSERT_EQ(::chmod(dir.at("kept.txt").c_str(), 0444), 0);
    EXPECT_EQ(open_problem(dir.at("report.txt")),
              "cannot replace report file " + dir.at("report.txt") + ": a directory, not a regular file");
    EXPECT_EQ(open_problem(dir.at("kept.txt")),
              "cannot replace report file " + dir.at("kept.txt") + ": read-only for this user (mode 0444), so it is kept")
        << "root included";
    EXPECT_EQ(open_problem(dir.at("missing/report.txt")), "cannot open report file " +
                                                              dir.at("missing/report.txt.partial") + ": " +
                                                              dir.at("missing") + ": No such file or directory");
    EXPECT_FALSE(exists(dir.at("report.txt.partial")) || exists(dir.at("kept.txt.partial")))
        << "refused before the partial file is made";
    EXPECT_EQ(read_file(dir.at("kept.txt")), "protected\n");
}

// Whatever is at the partial name was made by someone else or by an earlier
// program: it is never opened for writing, only removed when it is this
// user's and unlocked, and the partial file is always a new one.
TEST(OutputFile, APartialFileIsAlwaysNewAndALeftoverIsRemovedNeverWrittenThrough) {
    TempDir dir;
    const std::string path = dir.at("report.txt"), partial = path + ".partial";
    write_text(dir.at("precious"), "someone's data\n");
    // A file of this user's at the partial name that no run left there (it carries no mark):
    // such as the earlier file a commit could not put back. Kept, and refused.
    ASSERT_EQ(::link(dir.at("precious").c_str(), partial.c_str()), 0); // a leftover sharing its inode with a file
    EXPECT_EQ(open_problem(path), "cannot open report file " + partial +
                                      ": it is no partial file a run left unfinished (it may hold the earlier file "
                                      "that a commit could not put back), so it is kept; move it back or away");
    EXPECT_EQ(read_file(dir.at("precious")), "someone's data\n");
    // Marked as a run's partial file: removed (the link, not the data) and made anew.
    ASSERT_EQ(::chmod(partial.c_str(), 0644 | PARTIAL_MARK), 0);
    {
        OutputFile file;
        open_output_file(file, path, "report file");
        file.stream << "new" << std::endl;
    }
    EXPECT_EQ(read_file(dir.at("precious")), "someone's data\n") << "the leftover was removed, not emptied";
    EXPECT_EQ(read_file(partial), "new\n");

    // Left by this program's own killed run (it stays behind when the file is closed): removed and made anew.
    const int leftover = ::open(partial.c_str(), O_RDONLY); // unlocked
    {
        OutputFile file;
        open_output_file(file, path, "report file");
        EXPECT_EQ(read_file(partial), "");
    }
    char kept[8] = {};
    EXPECT_EQ(::pread(leftover, kept, sizeof kept, 0), 4);
    EXPECT_EQ(std::string(kept), "new\n") << "removed, not emptied";
    ::close(leftover);

    // Held by a running program: refused, left as it is.
    const int holder = ::open(partial.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(open_problem(path), "another run is writing the report file " + partial);
    ::close(holder);

    if (::geteuid() != 0) GTEST_SKIP() << "another user's partial file needs root; tests/program/report_safety.sh";
    write_text(partial, "another user's\n");
    ASSERT_EQ(::chown(partial.c_str(), 65534, 65534), 0);
    EXPECT_EQ(open_problem(path),
              "cannot open report file " + partial + ": it belongs to another user (uid 65534), so it is kept");
    EXPECT_EQ(read_file(partial), "another user's\n");
}

TEST(OutputFile, ASecondWriterFailsAtOnceAndLeavesTheFirstOnesLinesAlone) {
    TempDir dir;
    const std::string path = dir.at("report.txt");
    OutputFile first;
    open_output_file(first, path, "report file");
    first.stream << "first run" << std::endl;
    EXPECT_EQ(open_problem(path), "another run is writing the report file " + path + ".partial");
    EXPECT_EQ(read_file(path + ".partial"), "first run\n") << "not truncated by the second";
    first.stream << "still first" << std::endl;
    commit_output_files({&first});
    EXPECT_EQ(read_file(path), "first run\nstill first\n");
    EXPECT_EQ(open_problem(path), "") << "free again once the first has finished";
}

int stop_signal_for_the_test = SIGTERM;

// Three outputs, each in a directory of its own, with the files of an earlier program.
struct ThreeOutputs {
    TempDir dir;
    std::vector<std::string> paths;
    OutputFile files[3];
    ThreeOutputs() {
        for (int i = 0; i < 3; ++i) {
            const std::string folder = dir.at(std::to_string(i));
            ::mkdir(folder.c_str(), 0777);
            paths.push_back(folder + "/out.csv");
            write_text(paths[i], "earlier " + std::to_string(i) + "\n");
            open_output_file(files[i], paths[i], "results file");
            files[i].stream << "new " << i << std::endl;
        }
    }
    std::string commit_problem() {
        try {
            commit_output_files({&files[0], &files[1], &files[2]});
        } catch (const OutputError& failure) {
            return failure.what();
        }
        return "";
    }
};

TEST(OutputFileCommit, PutsEveryFileInPlaceAndLeavesNoEarlierOneBehind) {
    ThreeOutputs outputs;
    EXPECT_EQ(outputs.commit_problem(), "");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_file(outputs.paths[i]), "new " + std::to_string(i) + "\n");
        EXPECT_FALSE(exists(outputs.paths[i] + ".partial"));
        EXPECT_FALSE(marked(outputs.paths[i])) << "a file in place carries no partial file's mark";
    }
}

// A failure at any one file, planted while the program runs, puts back those renamed before it.
TEST(OutputFileCommit, AFailureAtAnyFilePutsTheEarlierFilesBack) {
    enum Plant { directory_at_the_path, directory_removed, partial_replaced };
    for (const Plant plant : {directory_at_the_path, directory_removed, partial_replaced}) {
        for (int failing = 0; failing < 3; ++failing) {
            ThreeOutputs outputs;
            const std::string& path = outputs.paths[failing];
            if (plant == directory_at_the_path) {
                ASSERT_EQ(::unlink(path.c_str()), 0);
                ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
            } else if (plant == directory_removed) {
                std::filesystem::remove_all(outputs.dir.at(std::to_string(failing)));
            } else {
                ASSERT_EQ(::unlink((path + ".partial").c_str()), 0);
                write_text(path + ".partial", "someone else's\n");
            }
            const std::string problem = outputs.commit_problem();
            const std::string expected =
                plant == directory_at_the_path ? "cannot replace results file " + path + ": a directory, not a regular file"
                : plant == directory_removed
                    ? "cannot rename results file " + path + ".partial to " + path + ": No such file or directory"
                    : "cannot rename results file " + path + ".partial: it is no longer this program's file";
            EXPECT_EQ(problem.substr(0, expected.size()), expected) << problem;
            EXPECT_EQ(problem.find("put back") != std::string::npos, failing > 0) << problem;
            if (plant == partial_replaced) {
                EXPECT_EQ(read_file(path), "earlier " + std::to_string(failing) + "\n");
            }
            for (int i = 0; i < 3; ++i) {
                if (i == failing) continue;
                EXPECT_EQ(read_file(outputs.paths[i]), "earlier " + std::to_string(i) + "\n") << plant << failing << i;
                EXPECT_EQ(read_file(outputs.paths[i] + ".partial"), "new " + std::to_string(i) + "\n");
                // Partial files again: the next run takes them over; the earlier files carry no mark.
                EXPECT_TRUE(marked(outputs.paths[i] + ".partial")) << plant << failing << i;
                EXPECT_FALSE(marked(outputs.paths[i])) << plant << failing << i;
            }
        }
    }
}

// A stop signal sent to the process after the first file is in place takes effect only
// once every file is, for each of the stop signals; one the process ignores stays ignored.
TEST(OutputFileDeathTest, AStopSignalDuringTheCommitWaitsUntilTheSetHasChangedAsOne) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child commits this process's files
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ThreeOutputs outputs;
        EXPECT_EXIT(
            {
                // The signal at its default action, whatever this process inherited
                // (a shell's background job starts with SIGINT and SIGQUIT ignored).
                std::signal(signal, SIG_DFL);
                after_each_commit_rename = [] {
                    static bool sent = false;
                    if (!sent) ::kill(::getpid(), stop_signal_for_the_test);
                    sent = true;
                };
                stop_signal_for_the_test = signal;
                outputs.commit_problem();
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signal), "")
            << signal;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(read_file(outputs.paths[i]), "new " + std::to_string(i) + "\n") << signal;
    }
    ThreeOutputs ignored;
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_IGN);
            after_each_commit_rename = [] { ::kill(::getpid(), SIGTERM); };
            std::_Exit(ignored.commit_problem().empty() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(OutputFileDeathTest, AWriteBeyondTheFileSizeLimitFailsWithTheSystemsReason) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string path = dir.at("report.txt");
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size;
            size.rlim_cur = size.rlim_max = 4096; // the captured standard error is a file too
            ::setrlimit(RLIMIT_FSIZE, &size);
            OutputFile file;
            open_output_file(file, path, "report file");
            file.stream << std::string(5000, 'x') << std::endl;
            try {
                check_output_file(file);
            } catch (const OutputError& failure) {
                std::fprintf(stderr, "%s\n", failure.what());
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "^cannot write report file .*report.txt.partial: File too large\n$");
}

} // namespace
