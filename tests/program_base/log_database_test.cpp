// Readers of one log take turns: each, when it lets go, may remove the log's
// write-ahead file and the next make a new one. Processes reading the same log at
// the same time (the tasks of a cluster copying one baseline's or one start's log)
// all get it. A log is copied whole where it is of the identity asked for, and not
// at all where it is of another.
#include "program_base/log_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_files.h"

namespace {

const LogKind TEST_LOG{"work", "work_file", "CREATE TABLE rows (value INTEGER);", "work", "other work"};

TEST(LogDatabase, ProcessesReadingOneLogAtOnceEachGetIt) {
    TempDir dir;
    const std::string path = dir.at("shared.sqlite");
    sqlite3* writer = open_run_log(path, false, "id", "text", TEST_LOG);
    ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO rows VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    constexpr int READERS = 4, READS = 25;
    pid_t readers[READERS];
    for (pid_t& reader : readers) {
        reader = ::fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            int status = 0;
            try {
                for (int i = 0; i < READS; ++i) {
                    sqlite3* db = open_log_database(log_place(path), LogUse::source, 60000, TEST_LOG);
                    if (log_identity(db, path, TEST_LOG) != "id") status = 2;
                    sqlite3_close(db);
                }
            } catch (const std::exception& refused) {
                std::fprintf(stderr, "%s\n", refused.what());
                status = 1;
            }
            ::_exit(status);
        }
    }
    for (pid_t reader : readers) {
        int status = -1;
        ASSERT_EQ(::waitpid(reader, &status, 0), reader);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader was refused the log";
    }
}

TEST(LogDatabase, ACopyIsTheWholeLogOfItsIdentityAndNoneOfAnother) {
    TempDir dir;
    for (const char* identity : {"id", "other"}) {
        sqlite3* writer = open_run_log(dir.at(std::string(identity) + ".sqlite"), false, identity, "text", TEST_LOG);
        ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO rows VALUES (7);", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(writer);
    }
    copy_log(dir.at("id.sqlite"), dir.at("copy.sqlite"), "id", dir.at("copied"), TEST_LOG);
    struct stat seen;
    EXPECT_EQ(::stat(dir.at("copied").c_str(), &seen), 0) << "the marker is made";
    sqlite3* copy = open_log_database(log_place(dir.at("copy.sqlite")), LogUse::source, 0, TEST_LOG);
    EXPECT_EQ(log_identity(copy, dir.at("copy.sqlite"), TEST_LOG), "id");
    int value = 0;
    ASSERT_EQ(sqlite3_exec(copy, "SELECT value FROM rows;",
                           [](void* into, int, char** fields, char**) {
                               *static_cast<int*>(into) = std::atoi(fields[0]);
                               return 0;
                           },
                           &value, nullptr),
              SQLITE_OK);
    sqlite3_close(copy);
    EXPECT_EQ(value, 7);
    EXPECT_THROW(copy_log(dir.at("other.sqlite"), dir.at("second.sqlite"), "id", dir.at("second-copied"), TEST_LOG),
                 LogRefused);
    EXPECT_NE(::stat(dir.at("second.sqlite").c_str(), &seen), 0);
    EXPECT_NE(::stat(dir.at("second-copied").c_str(), &seen), 0);
}

} // namespace
