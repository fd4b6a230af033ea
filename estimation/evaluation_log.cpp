#include "estimation/evaluation_log.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "program_base/path_walk.h"

namespace {

std::string number_text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

double number_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string list_text(const double* values, std::size_t count, bool bits) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + (bits ? hex_bits(values[i]) : number_text(values[i]));
    return text;
}

std::vector<double> list_of(const std::string& text, bool bits) {
    std::vector<double> values;
    if (text.empty()) return values;
    std::stringstream items(text);
    for (std::string item; std::getline(items, item, ',');) values.push_back(bits ? from_hex_bits(item) : number_of(item));
    return values;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql, const std::string& path) : db_(db), path_(path) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int i, const std::string& text) {
        if (sqlite3_bind_text(statement_, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }
    void bind(int i, long long value) {
        if (sqlite3_bind_int64(statement_, i, value) != SQLITE_OK) fail();
    }
    void bind(int i, double value) {
        if (sqlite3_bind_double(statement_, i, value) != SQLITE_OK) fail();
    }
    // bytes must outlive the statement's step: SQLite does not copy them.
    void bind_blob(int i, const std::string& bytes) {
        if (sqlite3_bind_blob(statement_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC) != SQLITE_OK)
            fail();
    }
    bool step() { // true: a row
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        fail();
    }
    std::string text(int column) const {
        const unsigned char* value = sqlite3_column_text(statement_, column);
        return value == nullptr ? "" : reinterpret_cast<const char*>(value);
    }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string blob(int column) const {
        const void* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
    }
    double real(int column) const { return sqlite3_column_double(statement_, column); }

private:
    [[noreturn]] void fail() const { throw LogFailure("the log " + path_ + ": " + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    std::string path_;
    sqlite3_stmt* statement_ = nullptr;
};

EvaluationRecord record_of(const Statement& row) {
    EvaluationRecord r;
    r.id = static_cast<long>(row.integer(0));
    r.phase = row.text(1);
    r.sequence = static_cast<int>(row.integer(2));
    r.requested = list_of(row.text(3), true);
    r.used = list_of(row.text(4), true);
    r.seed_offset = static_cast<int>(row.integer(5));
    r.status = row.text(6);
    r.ended = row.text(7);
    r.iterations = static_cast<int>(row.integer(8));
    r.prices = {number_of(row.text(9)), number_of(row.text(10)), number_of(row.text(11))};
    const std::vector<double> moments = list_of(row.text(12), false);
    for (std::size_t i = 0; i < moments.size() && i < r.moments.size(); ++i) r.moments[i] = moments[i];
    r.objective = number_of(row.text(13));
    r.seconds = row.real(14);
    r.replayed = true;
    return r;
}

std::string codes_bytes(const std::vector<std::uint64_t>& codes) {
    std::string bytes;
    bytes.reserve(8 * codes.size());
    for (std::uint64_t code : codes)
        for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<char>((code >> (8 * b)) & 0xffu));
    return bytes;
}

std::vector<std::uint64_t> codes_of(const std::string& bytes) {
    std::vector<std::uint64_t> codes(bytes.size() / 8, 0);
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (int b = 0; b < 8; ++b)
            codes[i] |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[8 * i + b])) << (8 * b);
    return codes;
}

void execute(sqlite3* db, const char* sql, const std::string& path) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw LogFailure("the log " + path + ": " + text);
    }
}

// The choices logged with evaluation (phase, sequence) of db, empty if none (also in a
// log made before it kept choices, read as a source).
std::vector<std::uint64_t> logged_choices(sqlite3* db, const std::string& path, const std::string& phase, int sequence) {
    Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'choices'", path);
    if (!table.step()) return {};
    Statement row(db, "SELECT codes FROM choices WHERE phase = ?1 AND sequence = ?2", path);
    row.bind(1, phase);
    row.bind(2, static_cast<long long>(sequence));
    return row.step() ? codes_of(row.blob(0)) : std::vector<std::uint64_t>{};
}

const char* const SELECT_COLUMNS =
    "SELECT id, phase, sequence, requested_bits, used_bits, seed_offset, status, ended, iterations, "
    "wage, interest_rate, tax_rate, moments, objective, seconds FROM evaluations ";

} // namespace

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

void judge_log_presence(const std::string& path, bool exists, bool resume) {
    if (exists && !resume)
        throw LogRefused(path + ": the folder holds an estimation's log already; continue it with --resume or "
                                "choose another folder");
    if (!exists && resume) throw LogRefused(path + ": no log to resume");
}

void judge_log_identity(const std::string& path, const std::string& held, const std::string& identity) {
    if (held.empty()) throw LogRefused(path + ": the log holds no estimation");
    if (held != identity)
        throw LogRefused(path + ": the log is of another estimation (another estimation file, targets or "
                                "base parameters); it is left as it is");
}

void judge_logs(const std::string& path, bool resume, const std::string& identity,
                const std::vector<std::string>& merged) {
    const FilePath split = split_file_path(path);
    const FolderWalk folder = look_up_folder(split.folder);
    bool exists = false;
    if (folder.problem.empty() && folder.missing.empty()) {
        const LogPlace place = log_place(path);
        exists = judge_log_files(place, LogUse::writer);
        judge_log_presence(path, exists, resume);
        if (exists) judge_log_identity(path, read_log_identity(place), identity);
    } else {
        judge_log_presence(path, false, resume);
    }
    for (const std::string& other : merged)
        if (read_log_identity(log_place(other)) != identity)
            throw LogRefused(other + ": the log is of another estimation; nothing of it is taken");
}

EvaluationLog::EvaluationLog(const std::string& path, bool resume, const std::string& identity,
                             const std::string& text)
    : path_(path) {
    const LogPlace place = log_place(path);
    const bool exists = judge_log_files(place, LogUse::writer);
    judge_log_presence(path, exists, resume);
    if (!exists) create_log_database(place, identity, text);
    db_ = open_log_database(place, LogUse::writer, 0);
    try {
        judge_log_identity(path, log_identity(db_, path), identity);
        execute(db_, CHOICES_TABLE, path_);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

EvaluationLog::~EvaluationLog() { sqlite3_close(db_); }

std::optional<EvaluationRecord> EvaluationLog::logged(const std::string& phase, int sequence) const {
    Statement row(db_, (std::string(SELECT_COLUMNS) + "WHERE phase = ?1 AND sequence = ?2").c_str(), path_);
    row.bind(1, phase);
    row.bind(2, static_cast<long long>(sequence));
    if (!row.step()) return std::nullopt;
    EvaluationRecord r = record_of(row);
    if (keeps_choices(phase)) r.choices = logged_choices(db_, path_, phase, sequence);
    return r;
}

void EvaluationLog::add(EvaluationRecord& r) {
    long id = 0;
    insert(r, &id);
    r.id = id;
}

void EvaluationLog::insert(const EvaluationRecord& r, long* id) {
    // The evaluation and its choices are committed together (synchronous=FULL: synced at the commit).
    execute(db_, "BEGIN IMMEDIATE", path_);
    try {
        Statement put(db_,
                      "INSERT INTO evaluations (phase, sequence, requested_bits, used_bits, used, seed_offset, status, "
                      "ended, iterations, wage, interest_rate, tax_rate, moments, objective, seconds) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                      path_);
        put.bind(1, r.phase);
        put.bind(2, static_cast<long long>(r.sequence));
        put.bind(3, list_text(r.requested.data(), r.requested.size(), true));
        put.bind(4, list_text(r.used.data(), r.used.size(), true));
        put.bind(5, list_text(r.used.data(), r.used.size(), false));
        put.bind(6, static_cast<long long>(r.seed_offset));
        put.bind(7, r.status);
        put.bind(8, r.ended);
        put.bind(9, static_cast<long long>(r.iterations));
        put.bind(10, number_text(r.prices.wage));
        put.bind(11, number_text(r.prices.interest_rate));
        put.bind(12, number_text(r.prices.tax_rate));
        put.bind(13, list_text(r.moments.data(), r.moments.size(), false));
        put.bind(14, number_text(r.objective));
        put.bind(15, r.seconds);
        put.step();
        *id = static_cast<long>(sqlite3_last_insert_rowid(db_));
        if (!r.choices.empty()) {
            Statement codes(db_, "INSERT INTO choices (phase, sequence, codes) VALUES (?1, ?2, ?3)", path_);
            codes.bind(1, r.phase);
            codes.bind(2, static_cast<long long>(r.sequence));
            const std::string bytes = codes_bytes(r.choices);
            codes.bind_blob(3, bytes);
            codes.step();
        }
        execute(db_, "COMMIT", path_);
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<EvaluationRecord> EvaluationLog::in_phase_order() const {
    Statement rows(db_,
                   (std::string(SELECT_COLUMNS) +
                    "ORDER BY CASE WHEN phase = 'covariance' THEN 0 WHEN phase = 'start' THEN 1 "
                    "WHEN phase = 'sobol' THEN 2 WHEN phase = 'polish' THEN 2147483644 "
                    "WHEN phase = 'covariance at estimate' THEN 2147483645 "
                    "WHEN phase = 'jacobian' THEN 2147483646 WHEN phase = 'profile' THEN 2147483647 "
                    "ELSE 2 + CAST(substr(phase, 7) AS INTEGER) END, sequence")
                       .c_str(),
                   path_);
    std::vector<EvaluationRecord> records;
    while (rows.step()) records.push_back(record_of(rows));
    return records;
}

int EvaluationLog::merge(const std::string& path) {
    // Another task may be reading the same log: its lock is waited for.
    sqlite3* other = open_log_database(log_place(path), LogUse::source, 600000);
    int added = 0;
    try {
        const std::string mine = log_identity(db_, path_);
        if (mine.empty() || log_identity(other, path) != mine)
            throw LogRefused(path + ": the log is of another estimation; nothing of it is taken");
        Statement rows(other, (std::string(SELECT_COLUMNS) + "ORDER BY id").c_str(), path);
        while (rows.step()) {
            EvaluationRecord r = record_of(rows);
            if (keeps_choices(r.phase)) r.choices = logged_choices(other, path, r.phase, r.sequence);
            const std::optional<EvaluationRecord> held = logged(r.phase, r.sequence);
            if (held) {
                if (list_text(held->requested.data(), held->requested.size(), true) !=
                        list_text(r.requested.data(), r.requested.size(), true) ||
                    hex_bits(held->objective) != hex_bits(r.objective))
                    throw LogFailure(path + ": its evaluation " + r.phase + " #" + std::to_string(r.sequence) +
                                     " differs from this log's");
                continue;
            }
            long id = 0;
            insert(r, &id);
            ++added;
        }
    } catch (...) {
        sqlite3_close(other);
        throw;
    }
    sqlite3_close(other);
    return added;
}
