// The log a program keeps of its model runs, so that a stopped program can go on
// where it stopped: an SQLite database (WAL, synchronous=FULL: a row once
// written survives a crash) that one process writes, holding an exclusive lock
// on it, with the program's input text and its identity, so that --resume
// continues only the same work. The estimation's log of evaluations and the
// experiment's log of solved economies are such logs, each with its own tables.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// The log cannot be opened or written: status 1.
struct LogFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The log refuses what was asked: new work over an old log, --resume without a
// log or with another's: status 64.
struct LogRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a log is of, in its table of keys and in the words of its refusals.
struct LogKind {
    const char* table; // the key-value table holding identity and the input text ("estimation")
    const char* input; // the key of the input text ("estimation_file")
    const char* noun;  // "estimation", "experiment" (its article is "an")
    const char* what;  // what a different identity is: "another estimation file, targets or base parameters"
};

// One prepared statement; every failure throws a LogFailure naming the log.
class LogStatement {
public:
    LogStatement(sqlite3* db, const std::string& sql, const std::string& path);
    ~LogStatement();
    LogStatement(const LogStatement&) = delete;
    LogStatement& operator=(const LogStatement&) = delete;
    void bind(int i, const std::string& text);
    void bind(int i, long long value);
    void bind(int i, double value);
    void bind_blob(int i, const void* data, std::size_t bytes);
    bool step(); // true: a row
    std::string text(int column) const;
    long long integer(int column) const;
    double real(int column) const;
    std::string blob(int column) const;

private:
    [[noreturn]] void fail() const;
    sqlite3* db_;
    std::string path_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute_sql(sqlite3* db, const char* sql, const std::string& path);

class RunLog {
public:
    // path: the database file. resume: it must exist and be of this identity;
    // otherwise nothing may be at path. schema: the kind's own tables.
    RunLog(const std::string& path, bool resume, const std::string& identity, const std::string& text,
           const LogKind& kind, const char* schema);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }
    const LogKind& kind() const { return kind_; }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    LogKind kind_;
};

// Another log of the same work, open to be read (read-write, so that what a killed
// writer left in its write-ahead file is read too); closed when it goes.
class OtherLog {
public:
    // Refuses (LogRefused) a log that is not a regular file or of another identity than mine's.
    OtherLog(const RunLog& mine, const std::string& path);
    ~OtherLog();
    OtherLog(const OtherLog&) = delete;
    OtherLog& operator=(const OtherLog&) = delete;
    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

// The bits of a double as 16 hexadecimal digits, and back.
std::string hex_bits(double value);
double from_hex_bits(const std::string& text);
