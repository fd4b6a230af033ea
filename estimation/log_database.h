// The SQLite database of an estimation's log and the files SQLite keeps beside
// it (the write-ahead file NAME-wal, the shared-memory file NAME-shm, the
// rollback journal NAME-journal): SQLite reads each of them as part of the log,
// so each must be this user's regular file, reached without following a link,
// or absent (program_base/own_file.h). A new log is made whole under another
// name and renamed in, so that a log either holds an estimation or is not there;
// a copy of a log is one whole file, put in place the same way.
#pragma once

#include <stdexcept>
#include <string>

#include "program_base/unique_fd.h"

struct sqlite3;

// The log cannot be opened or written: status 1.
struct LogFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The log refuses what was asked: a new estimation over an old log, --resume
// without a log or with another estimation's, a file beside the log that is not
// this user's: status 64.
struct LogRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each person's discrete choices of an evaluation that keeps them (keeps_choices), as
// 8 little-endian bytes per person; made with a new log, and in a log made before it
// when a writer opens it.
extern const char* const CHOICES_TABLE;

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
sqlite3* open_log_database(const LogPlace& place, LogUse use, int wait_ms);

// Makes the log with its tables and its identity as one file under NAME.partial,
// renamed to NAME only when whole and only when nothing is at NAME: a second
// estimation started at the same time is refused.
void create_log_database(const LogPlace& place, const std::string& identity, const std::string& text);

// The identity the log holds ("" for none).
std::string log_identity(sqlite3* db, const std::string& path);
// The same read from the log's file alone, opened read-only, with no lock taken
// and nothing made: a log is made with its identity, so its file holds it.
std::string read_log_identity(const LogPlace& place);

// Copies the log at from (a log of the estimation identity) to to as one whole
// file: written to TO.partial, the files beside TO removed, then renamed over TO.
// The stop signals wait until it is in place. A non-empty done: that marker file
// is made after the copy (an empty file, put in place like any output).
void copy_log(const std::string& from, const std::string& to, const std::string& identity, const std::string& done);
