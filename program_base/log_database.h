// The SQLite database of a program's log (the estimation's evaluations, the
// experiment's economies) and the files SQLite keeps beside it (the write-ahead
// file NAME-wal, the shared-memory file NAME-shm, the rollback journal
// NAME-journal): SQLite reads each of them as part of the log, so each must be
// this user's regular file, reached without following a link, or absent
// (program_base/own_file.h). A new log is made whole under another name and
// renamed in, so that a log either holds its work or is not there; a copy of a
// log is one whole file, put in place the same way.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "program_base/unique_fd.h"

struct sqlite3;

// A database that is closed when this goes, whatever happens.
struct Database {
    sqlite3* db = nullptr;
    Database() = default;
    explicit Database(sqlite3* opened) : db(opened) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
};

// The log cannot be opened or written: status 1.
struct LogFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The log refuses what was asked: new work over an old log, --resume without a
// log or with another's, a file beside the log that is not this user's: status 64.
struct LogRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a log is of: its key-value table (identity and the input's text), the key of
// the input's text, the program's tables, and the words of its refusals.
struct LogKind {
    const char* table;  // "estimation"
    const char* input;  // "estimation_file"
    const char* schema; // CREATE TABLE ... of the program's own tables
    const char* noun;   // "estimation": "another estimation is writing this log"
    const char* what;   // what another identity is: "another estimation file, targets or base parameters"
};

// The suffixes of the files beside a log.
extern const char* const LOG_SIDE_SUFFIXES[3];

struct LogPlace {
    UniqueFd folder;  // the directory the log is in, walked without following a planted link
    std::string name; // the log's name in it
    std::string path; // as the user gave it, for messages
};
// Throws LogRefused when the log's directory cannot be reached.
LogPlace log_place(const std::string& path);

// How a log is used: written by this process (it must be writable for this user,
// by its mode bits, and its folder too), or read from (merged or copied).
enum class LogUse { writer, source };

// Judges the log and the files beside it as opening it would, and changes nothing:
// throws LogRefused for what may not be opened. Returns whether the log exists.
bool judge_log_files(const LogPlace& place, LogUse use);

// Opens the existing log (judged as above) with this process as its one user: the
// exclusive lock is taken at once, and wait_ms is how long another process's lock
// is waited for (0: refused at once). A writer's log is in write-ahead mode with
// every commit synced.
sqlite3* open_log_database(const LogPlace& place, LogUse use, int wait_ms, const LogKind& kind);

// Makes the log with its tables and its identity as one file under NAME.partial,
// renamed to NAME only when whole and only when nothing is at NAME: a second
// program started at the same time on the same folder is refused.
void create_log_database(const LogPlace& place, const std::string& identity, const std::string& text,
                         const LogKind& kind);

// The identity the log holds ("" for none).
std::string log_identity(sqlite3* db, const std::string& path, const LogKind& kind);
// The same read from the log's file alone, opened read-only, with no lock taken
// and nothing made: a log is made with its identity, so its file holds it.
std::string read_log_identity(const LogPlace& place, const LogKind& kind);

// Copies the log at from (a log of this identity) to to as one whole file: written
// to TO.partial, the files beside TO removed, then renamed over TO. The stop
// signals wait until it is in place. A non-empty done: that marker file is made
// after the copy (an empty file, put in place like any output).
void copy_log(const std::string& from, const std::string& to, const std::string& identity, const std::string& done,
              const LogKind& kind);

// The refusals of a log opened for a run (LogRefused), the same for --check: one
// that exists without resume, or is missing with it; one of another identity.
void judge_log_presence(const std::string& path, bool exists, bool resume, const LogKind& kind);
void judge_log_identity(const std::string& path, const std::string& held, const std::string& identity,
                        const LogKind& kind);
// What a log at a path must be: absent (a new run), there (--resume, --merge), or
// either (the logs to merge judged before the log they go into is made).
enum class LogPresence { absent, present, either };
// The log at path judged as a run would open it, and the logs to merge into it as a
// merge would read them; nothing is changed. Throws LogRefused.
void judge_logs(const std::string& path, LogPresence presence, const std::string& identity,
                const std::vector<std::string>& merged, const LogKind& kind);

// The log at path opened for a run: judged, made with its identity when new (and not
// resume), opened as the one writer, its identity checked. The caller closes it.
sqlite3* open_run_log(const std::string& path, bool resume, const std::string& identity, const std::string& text,
                      const LogKind& kind);
// Another log of the same work opened to be read and merged (another task may be
// reading it: its lock is waited for). The caller closes it (Database).
sqlite3* open_source_log(sqlite3* mine, const std::string& mine_path, const std::string& path, const LogKind& kind);
