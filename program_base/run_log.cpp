#include "program_base/run_log.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

LogStatement::LogStatement(sqlite3* db, const std::string& sql, const std::string& path) : db_(db), path_(path) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) fail();
}
LogStatement::~LogStatement() { sqlite3_finalize(statement_); }

void LogStatement::bind(int i, const std::string& text) {
    if (sqlite3_bind_text(statement_, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
}
void LogStatement::bind(int i, long long value) {
    if (sqlite3_bind_int64(statement_, i, value) != SQLITE_OK) fail();
}
void LogStatement::bind(int i, double value) {
    if (sqlite3_bind_double(statement_, i, value) != SQLITE_OK) fail();
}
void LogStatement::bind_blob(int i, const void* data, std::size_t bytes) {
    if (sqlite3_bind_blob64(statement_, i, data, static_cast<sqlite3_uint64>(bytes), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
}
bool LogStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    fail();
}
std::string LogStatement::text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    return value == nullptr ? "" : reinterpret_cast<const char*>(value);
}
long long LogStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
double LogStatement::real(int column) const { return sqlite3_column_double(statement_, column); }
std::string LogStatement::blob(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int bytes = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
}
void LogStatement::fail() const { throw LogFailure("the log " + path_ + ": " + sqlite3_errmsg(db_)); }

void execute_sql(sqlite3* db, const char* sql, const std::string& path) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw LogFailure("the log " + path + ": " + text);
    }
}

namespace {

std::string identity_query(const LogKind& kind) {
    return std::string("SELECT value FROM ") + kind.table + " WHERE key = 'identity'";
}

} // namespace

RunLog::RunLog(const std::string& path, bool resume, const std::string& identity, const std::string& text,
               const LogKind& kind, const char* schema)
    : path_(path), kind_(kind) {
    struct stat at {};
    const bool exists = ::lstat(path.c_str(), &at) == 0;
    if (exists && !S_ISREG(at.st_mode)) throw LogRefused(path + ": not a regular file");
    if (exists && !resume)
        throw LogRefused(path + ": the folder holds an " + kind.noun + "'s log already; continue it with --resume or "
                                "choose another folder");
    if (!exists && resume) throw LogRefused(path + ": no log to resume");
    if (exists && at.st_uid != ::geteuid()) throw LogRefused(path + ": another user's log");
    // Never through a link planted at the name; made new only when absent.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw LogFailure("the log " + path + ": " + message);
    }
    try {
        // One writer: the exclusive lock is taken by the first write and kept while this process runs.
        const char* const take_the_log =
            "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE; COMMIT;";
        if (sqlite3_exec(db_, take_the_log, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(db_);
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                throw LogRefused(path + ": another " + kind.noun + " is writing this log");
            throw LogFailure("the log " + path + ": " + sqlite3_errmsg(db_));
        }
        const std::string keys = std::string("CREATE TABLE IF NOT EXISTS ") + kind.table +
                                 " (key TEXT PRIMARY KEY, value TEXT NOT NULL);";
        execute_sql(db_, keys.c_str(), path_);
        execute_sql(db_, schema, path_);
        LogStatement read(db_, identity_query(kind), path_);
        if (read.step()) {
            if (read.text(0) != identity)
                throw LogRefused(path + ": the log is of another " + kind.noun + " (" + kind.what +
                                 "); it is left as it is");
        } else if (resume) {
            throw LogRefused(path + ": the log holds no " + kind.noun);
        } else {
            LogStatement put(db_,
                             std::string("INSERT INTO ") + kind.table + " (key, value) VALUES ('identity', ?1), ('" +
                                 kind.input + "', ?2)",
                             path_);
            put.bind(1, identity);
            put.bind(2, text);
            put.step();
        }
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

RunLog::~RunLog() { sqlite3_close(db_); }

OtherLog::OtherLog(const RunLog& mine, const std::string& path) : path_(path) {
    struct stat at {};
    if (::lstat(path.c_str(), &at) != 0) throw LogFailure("the log " + path + ": " + std::strerror(errno));
    if (!S_ISREG(at.st_mode)) throw LogRefused(path + ": not a regular file");
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw LogFailure("the log " + path + ": " + message);
    }
    try {
        LogStatement ours(mine.db(), identity_query(mine.kind()), mine.path());
        LogStatement theirs(db_, identity_query(mine.kind()), path);
        if (!ours.step() || !theirs.step() || ours.text(0) != theirs.text(0))
            throw LogRefused(path + ": the log is of another " + mine.kind().noun + "; nothing of it is taken");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

OtherLog::~OtherLog() { sqlite3_close(db_); }

std::string hex_bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

double from_hex_bits(const std::string& text) {
    const std::uint64_t bits = std::strtoull(text.c_str(), nullptr, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
