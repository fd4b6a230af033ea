// Readers of one log take turns: each, when it lets go, may remove the log's
// write-ahead file and the next make a new one. Processes reading the same log at
// the same time (the tasks of a cluster copying one baseline's or one start's log)
// all get it.
#include "program_base/log_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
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

} // namespace
