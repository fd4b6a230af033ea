/*
 * Turns solved economies and re-solved points into flat byte strings and back, and keeps them as
 * blobs in SQLite rows keyed by offset, reform and kind or scale. Each encoder and its decoder
 * must walk the same fields in the same order, because the bytes carry no names or types. Lookups
 * decode the stored blob or give nullopt when no row matches. Merging walks another log's rows,
 * compares those held on both sides through the same encoders, and inserts the rest.
 */
#include "experiment/experiment_log.h"

#include <sqlite3.h>

#include <cstring>
#include <type_traits>

namespace {


// Plain bytes of plain values, in the order written.
class Bytes {
public:
    // Copies the object's memory as it stands, so widths and byte order are those of the machine
    // that wrote it. The assertion turns away types such as std::string, whose memory holds a
    // pointer rather than the content.
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        text_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // The element count goes first as 64 bits, then the elements in one block: three doubles take
    // 8 + 24 = 32 bytes, an empty vector just the 8 of its count.
    template <typename T>
    void put_all(const std::vector<T>& values) {
        put(static_cast<std::uint64_t>(values.size()));
        if (!values.empty()) text_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Walks a byte string from front to back, mirroring Bytes. at_ never passes the end of the text,
// which keeps the unsigned subtractions below from wrapping round.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}
    template <typename T>
    void take(T& value) {
        need(sizeof value);
        std::memcpy(&value, text_.data() + at_, sizeof value);
        at_ += sizeof value;
    }
    template <typename T>
    void take_all(std::vector<T>& values) {
        std::uint64_t n = 0;
        take(n);
        // Checked before resize, so a damaged count cannot ask for a huge allocation. Dividing the
        // bytes left avoids the overflow that n * sizeof(T) could have: with 20 bytes left and
        // 8-byte elements, 20 / 8 = 2, so a count of 3 is refused.
        if (n > (text_.size() - at_) / sizeof(T)) throw LogFailure("a logged entry is cut short");
        values.resize(n);
        if (n != 0) std::memcpy(values.data(), text_.data() + at_, n * sizeof(T));
        at_ += n * sizeof(T);
    }
    // Bytes left over mean that the entry was written with another layout, even if every take
    // succeeded.
    void finish() const {
        if (at_ != text_.size()) throw LogFailure("a logged entry holds more than it should");
    }

private:
    void need(std::size_t bytes) const {
        if (text_.size() - at_ < bytes) throw LogFailure("a logged entry is cut short");
    }
    // A reference, not a copy: the string given to the constructor must outlive the reader.
    const std::string& text_;
    std::size_t at_ = 0;
};

// Field by field: a struct with padding would carry bytes that were never set.
void put_traits(Bytes& b, const std::vector<PersonTraits>& traits) {
    b.put(static_cast<std::uint64_t>(traits.size()));
    for (const PersonTraits& t : traits) {
        b.put(t.education);
        b.put(t.initial_wealth);
        b.put(t.ability);
    }
}
// Grows the vector one person at a time instead of resizing to n, so a false count ends in a
// LogFailure at the first field that runs out.
void take_traits(Reader& r, std::vector<PersonTraits>& traits) {
    std::uint64_t n = 0;
    r.take(n);
    traits.clear();
    for (std::uint64_t i = 0; i < n; ++i) {
        PersonTraits t{};
        r.take(t.education);
        r.take(t.initial_wealth);
        r.take(t.ability);
        traits.push_back(t);
    }
}

} // namespace

// The order of these calls is the stored format. Changing it, or a field's type, makes economies
// in existing logs unreadable or wrongly read unless the layout is told apart.
std::string economy_bytes(const SolvedEconomy& e) {
    Bytes b;
    b.put(e.ended);
    b.put(e.iterations);
    b.put(e.prices);
    b.put(e.updated);
    b.put(e.aggregates);
    b.put(e.moments);
    b.put(e.seconds);
    // Each sequence carries its own count, so the generations need not have the same number of
    // entries.
    for (int g = 0; g < GENERATIONS; ++g) {
        b.put_all(e.values[g]);
        b.put_all(e.states[g]);
        put_traits(b, e.traits[g]);
        b.put_all(e.parts[g]);
    }
    return b.text();
}

SolvedEconomy economy_of_bytes(const std::string& bytes) {
    Reader r(bytes);
    SolvedEconomy e;
    r.take(e.ended);
    r.take(e.iterations);
    r.take(e.prices);
    r.take(e.updated);
    r.take(e.aggregates);
    r.take(e.moments);
    r.take(e.seconds);
    for (int g = 0; g < GENERATIONS; ++g) {
        r.take_all(e.values[g]);
        r.take_all(e.states[g]);
        take_traits(r, e.traits[g]);
        r.take_all(e.parts[g]);
    }
    r.finish();
    return e;
}

std::string rescaled_bytes(const RescaledPoint& s) {
    Bytes b;
    b.put(s.scale);
    b.put(s.seconds);
    b.put_all(s.value);
    b.put_all(s.slope);
    return b.text();
}

RescaledPoint rescaled_of_bytes(const std::string& bytes) {
    Reader r(bytes);
    RescaledPoint s;
    r.take(s.scale);
    r.take(s.seconds);
    r.take_all(s.value);
    r.take_all(s.slope);
    r.finish();
    return s;
}

// The UNIQUE clauses allow one row per key, which is why the lookups step only once. The baseline
// is stored as an empty reform name, not NULL, since SQLite counts NULLs as distinct in a UNIQUE
// constraint.
const LogKind EXPERIMENT_LOG{
    "experiment", "experiment_file",
    "CREATE TABLE economies ("
    " offset INTEGER NOT NULL, reform TEXT NOT NULL, kind TEXT NOT NULL, ended TEXT NOT NULL,"
    " iterations INTEGER NOT NULL, seconds REAL NOT NULL, economy BLOB NOT NULL,"
    " UNIQUE (offset, reform, kind));"
    "CREATE TABLE rescaled ("
    " offset INTEGER NOT NULL, reform TEXT NOT NULL, scale_bits TEXT NOT NULL, seconds REAL NOT NULL,"
    " rescaled BLOB NOT NULL, UNIQUE (offset, reform, scale_bits));",
    "experiment", "another experiment file or baseline parameters"};

// Opens with the parameter path, since db_ is declared before path_ and so is initialised first.
// path_ is kept for the statements made later.
ExperimentLog::ExperimentLog(const std::string& path, bool resume, const std::string& identity, const std::string& text)
    : db_(open_run_log(path, resume, identity, text, EXPERIMENT_LOG)), path_(path) {}

ExperimentLog::~ExperimentLog() { sqlite3_close(db_); }

// Bound parameters count from 1, result columns from 0. A blob that does not decode throws
// LogFailure rather than passing for a missing economy.
std::optional<SolvedEconomy> ExperimentLog::economy(int offset, const std::string& reform, EconomyKind kind) const {
    LogStatement row(db_, "SELECT economy FROM economies WHERE offset = ?1 AND reform = ?2 AND kind = ?3",
                     path_);
    row.bind(1, static_cast<long long>(offset));
    row.bind(2, reform);
    row.bind(3, std::string(economy_kind_name(kind)));
    if (!row.step()) return std::nullopt;
    return economy_of_bytes(row.blob(0));
}

// The end, iterations and seconds are also inside the blob; the separate columns let SQL read them
// without decoding it.
void ExperimentLog::add(int offset, const std::string& reform, EconomyKind kind, const SolvedEconomy& e) {
    insert_economy(offset, reform, economy_kind_name(kind), loop_end_name(e.ended), e.iterations, e.seconds,
                   economy_bytes(e));
}

// Takes kind and end as text, so that merge can pass on another log's row without turning the
// names back into enum values.
void ExperimentLog::insert_economy(long long offset, const std::string& reform, const std::string& kind,
                                   const std::string& ended, long long iterations, double seconds,
                                   const std::string& bytes) {
    LogStatement put(db_,
                     "INSERT INTO economies (offset, reform, kind, ended, iterations, seconds, economy) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     path_);
    put.bind(1, offset);
    put.bind(2, reform);
    put.bind(3, kind);
    put.bind(4, ended);
    put.bind(5, iterations);
    put.bind(6, seconds);
    put.bind_blob(7, bytes.data(), bytes.size());
    put.step(); // autocommit: synced before step returns
}

std::optional<RescaledPoint> ExperimentLog::rescaled(int offset, const std::string& reform, double scale) const {
    LogStatement row(db_, "SELECT rescaled FROM rescaled WHERE offset = ?1 AND reform = ?2 AND scale_bits = ?3",
                     path_);
    row.bind(1, static_cast<long long>(offset));
    row.bind(2, reform);
    // The key is the text hex_bits gives the scale, not a REAL column. The lookup and the insert
    // must use the same function, or a logged point would never be found.
    row.bind(3, hex_bits(scale));
    if (!row.step()) return std::nullopt;
    return rescaled_of_bytes(row.blob(0));
}

void ExperimentLog::add(int offset, const std::string& reform, const RescaledPoint& s) {
    LogStatement put(db_,
                     "INSERT INTO rescaled (offset, reform, scale_bits, seconds, rescaled) VALUES (?1, ?2, ?3, ?4, ?5)",
                     path_);
    // Held in a local until after the step, because bind_blob is handed only a pointer and a
    // length.
    const std::string bytes = rescaled_bytes(s);
    put.bind(1, static_cast<long long>(offset));
    put.bind(2, reform);
    put.bind(3, hex_bits(s.scale));
    put.bind(4, s.seconds);
    put.bind_blob(5, bytes.data(), bytes.size());
    put.step();
}

// Rows go in one by one, so a mismatch found late leaves the earlier ones added. Merging the same
// log again finds those equal and counts only what was still missing.
int ExperimentLog::merge(const std::string& path) {
    const Database source(open_source_log(db_, path_, path, EXPERIMENT_LOG));
    sqlite3* const other = source.db;
    int added = 0;
    LogStatement rows(other, "SELECT offset, reform, kind, ended, iterations, seconds, economy FROM economies "
                             "ORDER BY offset, reform, kind",
                      path);
    while (rows.step()) {
        LogStatement held(db_, "SELECT economy FROM economies WHERE offset = ?1 AND reform = ?2 AND kind = ?3",
                          path_);
        held.bind(1, rows.integer(0));
        held.bind(2, rows.text(1));
        held.bind(3, rows.text(2));
        // Only the time may differ between two solves of one economy.
        if (held.step()) {
            SolvedEconomy mine = economy_of_bytes(held.blob(0)), theirs = economy_of_bytes(rows.blob(6));
            mine.seconds = theirs.seconds = 0.0;
            // Comparing bytes rather than values lets NaNs with the same bits agree, while 0.0 and
            // -0.0 count as different.
            if (economy_bytes(mine) != economy_bytes(theirs))
                throw LogFailure(path + ": its economy " + rows.text(2) + " of offset " + std::to_string(rows.integer(0)) +
                                 (rows.text(1).empty() ? "" : " of the reform \"" + rows.text(1) + "\"") +
                                 " differs from this log's");
            continue;
        }
        // Passes on the source's blob and solve time unchanged, without encoding again.
        insert_economy(rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.integer(4), rows.real(5),
                       rows.blob(6));
        ++added;
    }
    LogStatement points(other, "SELECT offset, reform, scale_bits, rescaled FROM rescaled "
                               "ORDER BY offset, reform, scale_bits",
                        path);
    while (points.step()) {
        const RescaledPoint theirs = rescaled_of_bytes(points.blob(3));
        // Looks up by the scale inside the decoded blob, which is also the one add writes the key
        // from.
        const std::optional<RescaledPoint> mine = rescaled(static_cast<int>(points.integer(0)), points.text(1), theirs.scale);
        if (mine) {
            RescaledPoint a = *mine, b = theirs;
            a.seconds = b.seconds = 0.0;
            if (rescaled_bytes(a) != rescaled_bytes(b))
                throw LogFailure(path + ": its re-solve at the scale " + points.text(2) + " differs from this log's");
            continue;
        }
        add(static_cast<int>(points.integer(0)), points.text(1), theirs);
        ++added;
    }
    // Counts both tables: one new economy and two new points give 3.
    return added;
}
