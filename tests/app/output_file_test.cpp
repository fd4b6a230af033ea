/*
 * Drives output files through opening, line-by-line writing, checking and committing, against real
 * files in a temporary directory. Opening puts the stream on the path plus ".partial", and the
 * path itself keeps its earlier content until the commit renames the partial file over it. The
 * tests read both names between these steps, then plant links, a FIFO, directories, a read-only
 * file and a second writer to see which openings are refused and with what message. The last test
 * makes a write fail in a child process.
 */
#include "app/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include "app/output_error.h"
#include "tests/support/test_files.h"

namespace {

// lstat looks at the name itself, so a dangling link counts as existing. Any failure of lstat, not
// just absence, gives false.
bool exists(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0;
}

// A link to a regular file gives false, because lstat does not follow it. That is how the tests
// tell a replaced link from a followed one.
bool is_regular(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0 && S_ISREG(at.st_mode);
}

// The temporary stream closes at the end of the statement, so the text is in the file when this
// returns. An existing file is truncated first.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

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
    // No writer holds this leftover, so opening takes the name over instead of reporting another
    // run.
    write_text(path + ".partial", "left by a killed run\n");
    OutputFile file;
    open_output_file(file, path, "report file");
    EXPECT_EQ(file.partial_path, path + ".partial");
    EXPECT_EQ(read_file(file.partial_path), "") << "an earlier partial file is emptied";
    file.stream << "W2 = 21000" << std::endl;
    check_output_file(file);
    EXPECT_EQ(read_file(file.partial_path), "W2 = 21000\n") << "each line reaches the file when it ends";
    EXPECT_EQ(read_file(path), "previous\n");
    commit_output_file(file);
    EXPECT_EQ(read_file(path), "W2 = 21000\n");
    EXPECT_FALSE(exists(path + ".partial"));
}

TEST(OutputFile, ALinkAtThePathIsReplacedNeverFollowed) {
    TempDir dir;
    write_text(dir.at("victim"), "someone else's file\n");
    ASSERT_EQ(::symlink(dir.at("victim").c_str(), dir.at("report.txt").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), dir.at("dangling.txt").c_str()), 0);
    // One link leads to a file and the other nowhere. A rename puts the new file in place of the
    // link itself, so both names must end as regular files.
    for (const char* name : {"report.txt", "dangling.txt"}) {
        OutputFile file;
        open_output_file(file, dir.at(name), "report file");
        file.stream << "new" << std::endl;
        commit_output_file(file);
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

    // Opening with creation through a dangling link would make its target, which is why the
    // target's absence is checked as well as the message.
    ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), partial.c_str()), 0);
    EXPECT_EQ(open_problem(path), link_problem);
    EXPECT_FALSE(exists(dir.at("elsewhere")));
    ::unlink(partial.c_str());

    // A FIFO without a reader, then with one: neither blocks, both are refused.
    ASSERT_EQ(::mkfifo(partial.c_str(), 0666), 0);
    EXPECT_EQ(open_problem(path), "cannot open report file " + partial + ": not a regular file");
    // Opening a FIFO for writing normally waits for a reader, and with O_NONBLOCK it fails when
    // there is none. With this reader present such an opening can succeed, so the second refusal
    // has to rest on the file's type.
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
    EXPECT_EQ(open_problem(dir.at("report.txt")), "cannot replace report file " + dir.at("report.txt") + ": Is a directory");
    // The message names the partial file because that is the name being opened when the directory
    // turns out to be missing.
    EXPECT_EQ(open_problem(dir.at("missing/report.txt")),
              "cannot open report file " + dir.at("missing/report.txt.partial") + ": No such file or directory");
    EXPECT_FALSE(exists(dir.at("report.txt.partial"))) << "refused before the partial file is made";

    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; tests/program/report_safety.sh checks them";
    write_text(dir.at("kept.txt"), "protected\n");
    ASSERT_EQ(::chmod(dir.at("kept.txt").c_str(), 0444), 0);
    // A rename needs write permission on the directory, not on the file it replaces, so it could
    // overwrite this 0444 file. The refusal at opening is what keeps the content.
    EXPECT_EQ(open_problem(dir.at("kept.txt")), "cannot replace report file " + dir.at("kept.txt") + ": Permission denied");
    EXPECT_EQ(read_file(dir.at("kept.txt")), "protected\n");
}

TEST(OutputFile, ASecondWriterFailsAtOnceAndLeavesTheFirstOnesLinesAlone) {
    TempDir dir;
    const std::string path = dir.at("report.txt");
    OutputFile first;
    open_output_file(first, path, "report file");
    first.stream << "first run" << std::endl;
    // Both writers are in one process, so the exclusion has to work per opening and not just per
    // process.
    EXPECT_EQ(open_problem(path), "another run is writing the report file " + path + ".partial");
    EXPECT_EQ(read_file(path + ".partial"), "first run\n") << "not truncated by the second";
    first.stream << "still first" << std::endl;
    commit_output_file(first);
    EXPECT_EQ(read_file(path), "first run\nstill first\n");
    // The first OutputFile is still in scope here, so the commit has to free the name without
    // waiting for the destructor.
    EXPECT_EQ(open_problem(path), "") << "free again once the first has finished";
}

TEST(OutputFileDeathTest, AWriteBeyondTheFileSizeLimitFailsWithTheSystemsReason) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string path = dir.at("report.txt");
    // Past the limit the kernel sends SIGXFSZ, which kills by default; with the signal ignored the
    // write fails with EFBIG instead. The 5000 characters exceed the 4096 bytes allowed, so the
    // check has to throw and the child leaves with 1; leaving with 0 would mean that the failure
    // went unnoticed. The signal setting and the limit end with the child.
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
