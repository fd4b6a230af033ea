/*
 * Keeps the estimation's evaluations in an SQLite file, so that a later run can take them from
 * there by phase and sequence number. Parameter vectors are stored as exact bit patterns and the
 * other numbers as decimal text or plain columns, and record_of turns a row back into a record.
 * Discrete choices lie in a second table under the same key and are written in one transaction
 * with their evaluation. Adding and merging both go through insert, and merging first looks up
 * whether this log already holds the evaluation.
 */
#include "estimation/evaluation_log.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "program_base/path_walk.h"

namespace {

// 17 significant digits are enough for strtod to give back the same double, so a finite value
// survives the round trip through text.
std::string number_text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

double number_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The bits flag must match the one given to list_of on reading, as the text itself does not say
// which form it has.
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

using Statement = LogStatement;

// The column numbers are positions in SELECT_COLUMNS, counted from 0, so the two have to change
// together. Choices are not read here; callers that need them call logged_choices.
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
    // A row with fewer moments than the record leaves the rest at their initial values, and
    // surplus ones are dropped.
    for (std::size_t i = 0; i < moments.size() && i < r.moments.size(); ++i) r.moments[i] = moments[i];
    r.objective = number_of(row.text(13));
    r.seconds = row.real(14);
    r.replayed = true;
    return r;
}

// Shifting fixes the byte order whatever the machine's own: the code 0x0102 becomes 02 01 followed
// by six zero bytes.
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

// Each person's discrete choices of an evaluation that keeps them (keeps_choices), as 8
// little-endian bytes per person: a table of a new log, and added to a log made before it
// when a writer opens it.
#define CHOICES_TABLE                                                                                               \
    "CREATE TABLE IF NOT EXISTS choices ("                                                                          \
    " phase TEXT NOT NULL, sequence INTEGER NOT NULL, codes BLOB NOT NULL, PRIMARY KEY (phase, sequence));"

void execute(sqlite3* db, const char* sql, const std::string& path) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before sqlite3_free releases SQLite's buffer.
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw LogFailure("the log " + path + ": " + text);
    }
}

// The choices logged with evaluation (phase, sequence) of db, empty if none (also in a
// log made before it kept choices, read as a source).
std::vector<std::uint64_t> logged_choices(sqlite3* db, const std::string& path, const std::string& phase, int sequence) {
    // The table is looked up first because SQLite cannot prepare a SELECT on a table that does not
    // exist. A source log is not given the table, unlike a log opened through the constructor.
    Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'choices'", path);
    if (!table.step()) return {};
    Statement row(db, "SELECT codes FROM choices WHERE phase = ?1 AND sequence = ?2", path);
    row.bind(1, phase);
    row.bind(2, static_cast<long long>(sequence));
    return row.step() ? codes_of(row.blob(0)) : std::vector<std::uint64_t>{};
}

// Ends in a space so that callers can append their WHERE or ORDER BY clause directly.
const char* const SELECT_COLUMNS =
    "SELECT id, phase, sequence, requested_bits, used_bits, seed_offset, status, ended, iterations, "
    "wage, interest_rate, tax_rate, moments, objective, seconds FROM evaluations ";

} // namespace

// The UNIQUE constraint allows one row per phase and sequence, so a second insert of the same
// evaluation fails instead of replacing the first. The column used repeats used_bits in decimal
// form and is not read back by record_of.
const LogKind ESTIMATION_LOG{
    "estimation", "estimation_file",
    "CREATE TABLE evaluations ("
    " id INTEGER PRIMARY KEY, phase TEXT NOT NULL, sequence INTEGER NOT NULL,"
    " requested_bits TEXT NOT NULL, used_bits TEXT NOT NULL, used TEXT NOT NULL, seed_offset INTEGER NOT NULL,"
    " status TEXT NOT NULL, ended TEXT NOT NULL, iterations INTEGER NOT NULL,"
    " wage TEXT NOT NULL, interest_rate TEXT NOT NULL, tax_rate TEXT NOT NULL,"
    " moments TEXT NOT NULL, objective TEXT NOT NULL, seconds REAL NOT NULL,"
    " UNIQUE (phase, sequence));" CHOICES_TABLE,
    "estimation", "another estimation file, targets or base parameters"};

EvaluationLog::EvaluationLog(const std::string& path, bool resume, const std::string& identity,
                             const std::string& text)
    : db_(open_run_log(path, resume, identity, text, ESTIMATION_LOG)), path_(path) {
    // A log made before the choices were kept gets their table.
    try {
        execute(db_, CHOICES_TABLE, path_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connection
        // has to be closed here.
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
    // The record gets its id only after the commit, so it is unchanged when insert throws.
    long id = 0;
    insert(r, &id);
    r.id = id;
}

void EvaluationLog::insert(const EvaluationRecord& r, long* id) {
    // The evaluation and its choices are committed together (synchronous=FULL: synced at the commit).
    execute(db_, "BEGIN IMMEDIATE", path_);
    // BEGIN stays outside the try block: if it fails there is no transaction of this call to roll
    // back.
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
        // The id above has to be read before this second insert, which would change what
        // sqlite3_last_insert_rowid returns. Records without choices get no row here, and
        // logged_choices then gives an empty list.
        if (!r.choices.empty()) {
            Statement codes(db_, "INSERT INTO choices (phase, sequence, codes) VALUES (?1, ?2, ?3)", path_);
            codes.bind(1, r.phase);
            codes.bind(2, static_cast<long long>(r.sequence));
            const std::string bytes = codes_bytes(r.choices);
            codes.bind_blob(3, bytes.data(), bytes.size());
            codes.step();
        }
        execute(db_, "COMMIT", path_);
    } catch (...) {
        // The result of ROLLBACK is ignored so that the caller sees the first error.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<EvaluationRecord> EvaluationLog::in_phase_order() const {
    // The number after "local " is sorted as an integer: "local 2" gets 4 and "local 10" gets 12,
    // both after sobol's 2, where sorting by name would put 10 first. The later phases take the
    // top of the 32-bit range to stay behind the searches. A new phase needs its own WHEN, or it
    // is treated as a local search.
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

// Copies the evaluations that this log lacks and returns their number, so merging the same source
// again adds none. Each row is committed on its own: when a conflict throws, the rows added before
// it stay.
int EvaluationLog::merge(const std::string& path) {
    const Database source(open_source_log(db_, path_, path, ESTIMATION_LOG));
    sqlite3* const other = source.db;
    int added = 0;
    // Follows the order in which the source logged its rows; they get new ids here.
    Statement rows(other, (std::string(SELECT_COLUMNS) + "ORDER BY id").c_str(), path);
    while (rows.step()) {
        EvaluationRecord r = record_of(rows);
        if (keeps_choices(r.phase)) r.choices = logged_choices(other, path, r.phase, r.sequence);
        const std::optional<EvaluationRecord> held = logged(r.phase, r.sequence);
        if (held) {
            // Comparing bit patterns lets a NaN objective match itself, which == would not. Only
            // the request and the objective are compared; the other columns and the choices may
            // differ unnoticed, and the held row is kept.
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
    return added;
}
