// What the programs' logs share above their database (program_base/log_database.h):
// a prepared statement whose every failure names the log, and the bits of a double
// as text.
#pragma once

#include <cstddef>
#include <string>

#include "program_base/log_database.h"

struct sqlite3;
struct sqlite3_stmt;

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

// The bits of a double as 16 hexadecimal digits, and back.
std::string hex_bits(double value);
double from_hex_bits(const std::string& text);
