// The log of an estimation: every evaluation with its parameters as exact bits,
// its status, iterations, moments, objective and time, in an SQLite database
// (WAL, synchronous=FULL: an evaluation once logged survives a crash), written
// by this one process, which holds an exclusive lock on it. With it the
// estimation's own text and identity, so that --resume continues only the same one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "estimation/evaluation_record.h"
#include "program_base/run_log.h"

struct sqlite3;

constexpr const char* LOG_NAME = "estimation.sqlite";

class EvaluationLog {
public:
    // path: the database file. resume: it must exist and be of this identity;
    // otherwise nothing may be at path, and the log is made with its identity
    // as one step (log_database.h).
    EvaluationLog(const std::string& path, bool resume, const std::string& identity, const std::string& text);
    ~EvaluationLog();
    EvaluationLog(const EvaluationLog&) = delete;
    EvaluationLog& operator=(const EvaluationLog&) = delete;

    std::optional<EvaluationRecord> logged(const std::string& phase, int sequence) const;
    // Assigns record.id and commits it before returning.
    void add(EvaluationRecord& record);
    // In the order of the phases (covariance, start, sobol, local 1, local 2, ..., polish,
    // covariance at estimate, jacobian, profile),
    // each by its sequence: the order one process makes them in, whichever process made them.
    std::vector<EvaluationRecord> in_phase_order() const;
    // Adds the evaluations of the log at path (of the same estimation, this user's,
    // judged as log_database.h says) that this one lacks; an evaluation both hold
    // must be the same. Returns how many were added.
    int merge(const std::string& path);

private:
    void insert(const EvaluationRecord& record, long* id);
    sqlite3* db_ = nullptr;
    std::string path_;
};

// What the estimation's log is, for the functions of program_base/log_database.h.
extern const LogKind ESTIMATION_LOG;
