/*
 * Wraps one SQLite statement from preparation to finalizing, and turns doubles into hexadecimal
 * text and back. A caller binds values, calls step until it returns false, and reads columns after
 * each true. SQLite numbers bound parameters from 1 but columns from 0.
 */
#include "program_base/run_log.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LogStatement::LogStatement(sqlite3* db, const std::string& sql, const std::string& path) : db_(db), path_(path) {
    // A throw here skips the destructor, but a failed prepare leaves a null statement, so nothing
    // is left to finalize.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) fail();
}
LogStatement::~LogStatement() { sqlite3_finalize(statement_); }

void LogStatement::bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may be gone
    // before step runs.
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
    // Asked after the blob call, so that the size belongs to the data as returned. An empty blob
    // gives a null pointer, hence the test below.
    const int bytes = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
}
// sqlite3_errmsg tells of the connection's latest call, so this must run before any other use of
// db_.
void LogStatement::fail() const { throw LogFailure("the log " + path_ + ": " + sqlite3_errmsg(db_)); }

std::string hex_bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[24];
    // 1.0 gives 3ff0000000000000; the leading zeros keep the width at 16.
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

double from_hex_bits(const std::string& text) {
    const std::uint64_t bits = std::strtoull(text.c_str(), nullptr, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
