#include "program_base/log_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "program_base/output_error.h"
#include "program_base/output_file.h"
#include "program_base/own_file.h"
#include "program_base/path_walk.h"
#include "program_base/replace_check.h"
#include "program_base/stop_signals.h"

const char* const LOG_SIDE_SUFFIXES[3] = {"-wal", "-shm", "-journal"};

namespace {

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

[[noreturn]] void fail_with(sqlite3* db, const std::string& path, const std::string& what) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
    throw LogFailure("the log " + path + ": " + what + (what.empty() ? "" : ": ") + message);
}

// Each file beside the log absent or this user's regular file.
void judge_side_files(const LogPlace& place) {
    for (const char* suffix : LOG_SIDE_SUFFIXES) {
        bool absent = false;
        const std::string problem = own_file_problem(place.folder.get(), place.name + suffix, absent);
        if (!problem.empty())
            throw LogRefused(place.path + suffix + ": " + problem + "; SQLite would read it as part of the log " +
                             place.path + ", so the log is not opened");
    }
}

// The folder takes new files (the write-ahead file, the outputs' partial files), as the system judges it.
void judge_folder(const LogPlace& place) {
    const std::string unwritable = new_file_problem(place.folder.get());
    if (!unwritable.empty())
        throw LogRefused(place.path + ": its folder " + split_file_path(place.path).folder + " cannot be written: " +
                         unwritable);
}

// The first 100 bytes of a database file say whether it is in write-ahead mode (bytes 18 and 19 are 2).
bool in_write_ahead_mode(int fd) {
    unsigned char header[100];
    return ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && header[18] == 2 &&
           header[19] == 2;
}

sqlite3* open_database(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        throw LogFailure("the log " + path + ": " + message);
    }
    return db;
}

// Runs sql; the lock of another process is LogRefused with busy, anything else LogFailure.
void run(sqlite3* db, const char* sql, const std::string& path, const std::string& busy) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return;
    const int code = sqlite3_errcode(db);
    const std::string message = sqlite3_errmsg(db);
    if ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && !busy.empty()) throw LogRefused(path + ": " + busy);
    throw LogFailure("the log " + path + ": " + message);
}

// A planted stop for the tests of a log's making: HOUSEHOLD_ESTIMATE_STOP_AT=POINT ends
// the process by SIGKILL there, POINT/pause stops it (SIGSTOP) until it is continued
// ("log-built": whole under its partial name, not yet renamed; "log-placed": renamed,
// not yet opened).
void planted_stop(const char* point) {
    const char* at = std::getenv("HOUSEHOLD_ESTIMATE_STOP_AT");
    if (at == nullptr) return;
    if (std::strcmp(at, point) == 0) ::kill(::getpid(), SIGKILL);
    // Sent to this thread, so that it stops before it returns: sent to the process,
    // another thread may take the stop while this one goes on to its next step.
    if (std::string(at) == std::string(point) + "/pause") std::raise(SIGSTOP);
}

} // namespace

Database::~Database() { sqlite3_close(db); }

LogPlace log_place(const std::string& path) {
    const FilePath split = split_file_path(path);
    LogPlace place;
    place.path = path;
    place.name = split.name;
    if (split.name.empty()) throw LogRefused(path + ": names a directory, not a log");
    FolderWalk walk = look_up_folder(split.folder);
    if (walk.problem.empty() && !walk.missing.empty()) walk.problem = split.folder + ": No such file or directory";
    if (!walk.problem.empty()) throw LogRefused(path + ": " + walk.problem);
    place.folder = std::move(walk.folder);
    return place;
}

bool judge_log_files(const LogPlace& place, LogUse use) {
    bool absent = false;
    const std::string problem = own_file_problem(place.folder.get(), place.name, absent);
    if (!problem.empty()) throw LogRefused(place.path + ": " + problem + ", so it is not opened as a log");
    if (use == LogUse::writer) {
        if (!absent) {
            struct stat at;
            if (::fstatat(place.folder.get(), place.name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
                !mode_lets_write(at, this_caller()))
                throw LogRefused(place.path + ": read-only for this user (mode " + octal_mode(at.st_mode) +
                                 "), so it is kept as it is");
        }
        judge_folder(place);
    } else if (absent) {
        throw LogRefused(place.path + ": no such log");
    }
    judge_side_files(place);
    return !absent;
}

namespace {

// One try of open_log_database. A source that another process held while this one
// waited may find the files beside it made anew by SQLite when that one let go (its
// last connection removes the write-ahead file, the next makes one): then `again` is
// set and the try gives up, to be made again from the start.
sqlite3* open_log_database_once(const LogPlace& place, LogUse use, int wait_ms, const LogKind& kind, bool& again) {
    again = false;
    judge_log_files(place, use);
    std::string problem;
    struct stat checked;
    bool write_ahead = false;
    {
        // Closed before SQLite opens the log: closing any descriptor of a file ends this process's locks on it.
        const UniqueFd main = open_own_file(place.folder.get(), place.name, O_RDONLY, problem);
        if (!main.valid()) throw LogRefused(place.path + ": " + problem + ", so it is not opened as a log");
        ::fstat(main.get(), &checked);
        write_ahead = in_write_ahead_mode(main.get());
    }
    // The write-ahead file SQLite will open is made here, new, unless this user's is there.
    const std::string wal = place.name + "-wal";
    bool wal_absent = false;
    own_file_problem(place.folder.get(), wal, wal_absent);
    if (wal_absent && (use == LogUse::writer || write_ahead)) {
        int error = 0;
        if (!make_new_file(place.folder.get(), wal, checked.st_mode & 0666, problem).valid()) error = errno;
        if (error != 0) {
            // Another reader made it first, and may have let go and removed it since: unless
            // what is there now is not this user's own, the try is made again from the start.
            bool still_absent = false;
            if (use == LogUse::source && error == EEXIST && own_file_problem(place.folder.get(), wal, still_absent).empty()) {
                again = true;
                return nullptr;
            }
            throw LogRefused(place.path + "-wal: cannot be made new: " + problem);
        }
    }
    struct stat wal_checked {};
    const bool have_wal = ::fstatat(place.folder.get(), wal.c_str(), &wal_checked, AT_SYMLINK_NOFOLLOW) == 0;

    Database opened;
    opened.db = open_database(place.path);
    // A writer waits for another process's lock in SQLite; sources take turns below
    // instead: two readers in exclusive mode that both wait there each keep the shared
    // lock the other's exclusive one waits for.
    if (wait_ms > 0 && use == LogUse::writer) sqlite3_busy_timeout(opened.db, wait_ms);
    // A log that another process holds is not checkpointed by this one when it lets go.
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // One user at a time: the exclusive lock is taken by the first write and kept while this process runs.
    const char* const take =
        use == LogUse::writer
            ? "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE; COMMIT;"
            : "PRAGMA locking_mode=EXCLUSIVE; BEGIN IMMEDIATE; COMMIT;";
    try {
        run(opened.db, take, place.path,
            use == LogUse::writer ? "another " + std::string(kind.noun) + " is writing this log"
                                  : std::string("another process is using this log"));
    } catch (const LogRefused&) {
        // Another process has the log: a source lets go of what it holds and tries again.
        if (use != LogUse::source) throw;
        again = true;
        return nullptr;
    }
    // What SQLite opened is what was judged: the same log, and the write-ahead file this user's.
    struct stat now, wal_now;
    if (::fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, checked))
        throw LogRefused(place.path + ": it was replaced while it was opened");
    if (::fstatat(place.folder.get(), wal.c_str(), &wal_now, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!own_file_problem(wal_now).empty() || (have_wal && !same_file(wal_now, wal_checked)))) {
        if (use == LogUse::source && own_file_problem(wal_now).empty()) {
            again = true; // this user's own, made anew by the reader before: judged again from the start
            return nullptr;
        }
        throw LogRefused(place.path + "-wal: it was replaced while the log was opened, so the log is not used");
    }
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3* db = opened.db;
    opened.db = nullptr;
    return db;
}

} // namespace

sqlite3* open_log_database(const LogPlace& place, LogUse use, int wait_ms, const LogKind& kind) {
    // Readers of one log take turns, and each turn the one before may leave the files
    // beside it made anew: a source is judged and opened again, for as long as wait_ms.
    // The pause differs a little from process to process, so that two do not keep meeting.
    const int pause_ms = 10 + static_cast<int>(::getpid() % 13);
    for (int waited = 0;; waited += pause_ms) {
        bool again = false;
        sqlite3* db = open_log_database_once(place, use, wait_ms, kind, again);
        if (!again) return db;
        if (waited >= wait_ms) throw LogRefused(place.path + ": another process is using this log");
        ::usleep(static_cast<useconds_t>(pause_ms) * 1000);
    }
}

std::string log_identity(sqlite3* db, const std::string& path, const LogKind& kind) {
    sqlite3_stmt* statement = nullptr;
    const std::string query = std::string("SELECT value FROM ") + kind.table + " WHERE key = 'identity'";
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        if (message.rfind("no such table", 0) == 0) return "";
        throw LogFailure("the log " + path + ": " + message);
    }
    std::string identity;
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        identity = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) fail_with(db, path, "");
    return identity;
}

std::string read_log_identity(const LogPlace& place, const LogKind& kind) {
    judge_log_files(place, LogUse::source);
    // The folder's descriptor names the folder that was walked (the path itself where /proc is
    // not mounted); immutable: no lock, no file made beside it.
    const bool by_descriptor = ::access("/proc/self/fd", X_OK) == 0;
    const std::string name =
        by_descriptor ? "/proc/self/fd/" + std::to_string(place.folder.get()) + "/" + place.name : place.path;
    std::string uri = "file:";
    static const char* const HEX = "0123456789ABCDEF";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '/') uri += static_cast<char>(c);
        else uri += std::string("%") + HEX[c >> 4] + HEX[c & 15];
    }
    uri += "?immutable=1";
    Database read;
    if (sqlite3_open_v2(uri.c_str(), &read.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        fail_with(read.db, place.path, "");
    return log_identity(read.db, place.path, kind);
}

namespace {

// A partial file for a log (NAME.partial, new and locked; output_file.h), the files
// beside it that an earlier unfinished one left removed.
void open_partial_log(OutputFile& partial, const LogPlace& place, const std::string& what) {
    try {
        open_output_file_in(partial, place.folder.get(), place.name, place.path, what);
    } catch (const OutputError& refused) {
        throw LogRefused(refused.what());
    }
    for (const char* suffix : LOG_SIDE_SUFFIXES) {
        const std::string problem = remove_own_file(place.folder.get(), place.name + PARTIAL_SUFFIX + suffix);
        if (!problem.empty())
            throw LogRefused(partial.partial_path + suffix + ": " + problem + "; SQLite would read it as part of " +
                             partial.partial_path);
    }
}

// A database at the partial file's name that this process alone writes: no journal is needed,
// since a partial file that is not whole is never put in place.
void open_private_database(Database& database, const OutputFile& partial) {
    database.db = open_database(partial.partial_path);
    run(database.db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL;",
        partial.partial_path, "");
}

// Renames the whole partial file to its name: only to an empty name when new, over this user's file otherwise.
void put_in_place(OutputFile& partial, const LogPlace& place, bool replace, const LogKind& kind) {
    const int unmarked = mark_partial(partial.fd, false);
    if (unmarked != 0) throw LogFailure("the log " + partial.partial_path + ": " + std::strerror(unmarked));
    if (::fsync(partial.fd) != 0) throw LogFailure("the log " + partial.partial_path + ": " + std::strerror(errno));
    const int folder = place.folder.get();
    const std::string from = place.name + PARTIAL_SUFFIX;
    if (replace) {
        if (::renameat(folder, from.c_str(), folder, place.name.c_str()) != 0)
            throw LogFailure("cannot rename " + partial.partial_path + " to " + place.path + ": " + std::strerror(errno));
        return;
    }
    if (::renameat2(folder, from.c_str(), folder, place.name.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL) { // no exchange of names here: a new link is as exclusive
        error = ::linkat(folder, from.c_str(), folder, place.name.c_str(), 0) == 0 ? 0 : errno;
        if (error == 0) ::unlinkat(folder, from.c_str(), 0);
    }
    if (error == EEXIST)
        throw LogRefused(place.path + ": another " + kind.noun +
                         " made its log in this folder at the same time; continue it with --resume or choose another "
                         "folder");
    if (error != 0) throw LogFailure("cannot rename " + partial.partial_path + " to " + place.path + ": " + std::strerror(error));
}

} // namespace

void create_log_database(const LogPlace& place, const std::string& identity, const std::string& text,
                         const LogKind& kind) {
    OutputFile partial;
    open_partial_log(partial, place, "log");
    {
        Database made;
        open_private_database(made, partial);
        run(made.db, "BEGIN;", partial.partial_path, "");
        const std::string keys = std::string("CREATE TABLE ") + kind.table + " (key TEXT PRIMARY KEY, value TEXT NOT NULL);";
        run(made.db, keys.c_str(), partial.partial_path, "");
        run(made.db, kind.schema, partial.partial_path, "");
        sqlite3_stmt* put = nullptr;
        const std::string insert = std::string("INSERT INTO ") + kind.table + " (key, value) VALUES ('identity', ?1), ('" +
                                   kind.input + "', ?2)";
        if (sqlite3_prepare_v2(made.db, insert.c_str(), -1, &put, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(put, 1, identity.c_str(), static_cast<int>(identity.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_text(put, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(put) != SQLITE_DONE) {
            sqlite3_finalize(put);
            fail_with(made.db, partial.partial_path, "");
        }
        sqlite3_finalize(put);
        run(made.db, "COMMIT;", partial.partial_path, "");
    }
    planted_stop("log-built");
    put_in_place(partial, place, false, kind);
    planted_stop("log-placed");
}

void copy_log(const std::string& from, const std::string& to, const std::string& identity, const std::string& done,
              const LogKind& kind) {
    const LogPlace source = log_place(from);
    Database read;
    // Other tasks may be copying the same log: their lock is waited for.
    read.db = open_log_database(source, LogUse::source, 600000, kind);
    if (log_identity(read.db, from, kind) != identity)
        throw LogRefused(from + ": the log is of another " + kind.noun + "; it is not copied");

    const LogPlace target = log_place(to);
    bool absent = false;
    std::string problem = own_file_problem(target.folder.get(), target.name, absent);
    if (!problem.empty()) throw LogRefused(to + ": " + problem + ", so it is not replaced");
    judge_log_files(target, LogUse::writer);
    OutputFile partial;
    open_partial_log(partial, target, "log copy");
    {
        Database written;
        open_private_database(written, partial);
        sqlite3_backup* backup = sqlite3_backup_init(written.db, "main", read.db, "main");
        if (backup == nullptr) fail_with(written.db, partial.partial_path, "cannot copy " + from);
        const int stepped = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE) fail_with(written.db, partial.partial_path, "cannot copy " + from);
    }
    {
        // The files beside the earlier log go first: left beside the new one, SQLite would read them into it.
        const StopSignalsDeferred whole;
        for (const char* suffix : LOG_SIDE_SUFFIXES) {
            problem = remove_own_file(target.folder.get(), target.name + suffix);
            if (!problem.empty()) throw LogRefused(to + suffix + ": " + problem + ", so " + to + " is not replaced");
        }
        put_in_place(partial, target, true, kind);
    }
    if (done.empty()) return;
    try {
        OutputFile marker;
        open_output_file(marker, done, "marker file");
        commit_output_files({&marker});
    } catch (const OutputError& failure) {
        throw LogRefused(failure.what());
    }
}

void judge_log_presence(const std::string& path, bool exists, bool resume, const LogKind& kind) {
    if (exists && !resume)
        throw LogRefused(path + ": the folder holds an " + kind.noun + "'s log already; continue it with --resume or "
                                "choose another folder");
    if (!exists && resume) throw LogRefused(path + ": no log to resume");
}

void judge_log_identity(const std::string& path, const std::string& held, const std::string& identity,
                        const LogKind& kind) {
    if (held.empty()) throw LogRefused(path + ": the log holds no " + kind.noun);
    if (held != identity)
        throw LogRefused(path + ": the log is of another " + kind.noun + " (" + kind.what + "); it is left as it is");
}

void judge_logs(const std::string& path, LogPresence presence, const std::string& identity,
                const std::vector<std::string>& merged, const LogKind& kind) {
    const FilePath split = split_file_path(path);
    const FolderWalk folder = look_up_folder(split.folder);
    bool exists = false;
    if (folder.problem.empty() && folder.missing.empty()) {
        const LogPlace place = log_place(path);
        exists = judge_log_files(place, LogUse::writer);
        if (presence != LogPresence::either) judge_log_presence(path, exists, presence == LogPresence::present, kind);
        if (exists) judge_log_identity(path, read_log_identity(place, kind), identity, kind);
    } else if (presence != LogPresence::either) {
        judge_log_presence(path, false, presence == LogPresence::present, kind);
    }
    for (const std::string& other : merged)
        if (read_log_identity(log_place(other), kind) != identity)
            throw LogRefused(other + ": the log is of another " + kind.noun + "; nothing of it is taken");
}

sqlite3* open_run_log(const std::string& path, bool resume, const std::string& identity, const std::string& text,
                      const LogKind& kind) {
    const LogPlace place = log_place(path);
    const bool exists = judge_log_files(place, LogUse::writer);
    judge_log_presence(path, exists, resume, kind);
    if (!exists) create_log_database(place, identity, text, kind);
    Database opened;
    opened.db = open_log_database(place, LogUse::writer, 0, kind);
    judge_log_identity(path, log_identity(opened.db, path, kind), identity, kind);
    sqlite3* db = opened.db;
    opened.db = nullptr;
    return db;
}

sqlite3* open_source_log(sqlite3* mine, const std::string& mine_path, const std::string& path, const LogKind& kind) {
    Database other;
    other.db = open_log_database(log_place(path), LogUse::source, 600000, kind);
    const std::string held = log_identity(mine, mine_path, kind);
    if (held.empty() || log_identity(other.db, path, kind) != held)
        throw LogRefused(path + ": the log is of another " + kind.noun + "; nothing of it is taken");
    sqlite3* db = other.db;
    other.db = nullptr;
    return db;
}
