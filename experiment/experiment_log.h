// The log of an experiment (program_base/log_database.h: this user's files only,
// made whole or not at all, one writer under an exclusive lock, every row synced):
// every solved economy and every re-solve of a baseline at a consumption scale, each
// with all the bits the experiment reads of it, so that --resume replays them and a
// stopped experiment (or a task of it on a cluster) goes on where it stopped.
#pragma once

#include <optional>
#include <string>

#include "experiment/economy.h"
#include "experiment/reoptimised_cev.h"
#include "program_base/run_log.h"

struct sqlite3;

constexpr const char* EXPERIMENT_LOG_NAME = "experiment.sqlite";

class ExperimentLog {
public:
    // path: the database file. resume: it must exist and be of this identity;
    // otherwise nothing may be at path.
    ExperimentLog(const std::string& path, bool resume, const std::string& identity, const std::string& text);
    ~ExperimentLog();
    ExperimentLog(const ExperimentLog&) = delete;
    ExperimentLog& operator=(const ExperimentLog&) = delete;

    // The economy at seed offset number `offset` of the reform (empty: the baseline) of that kind.
    std::optional<SolvedEconomy> economy(int offset, const std::string& reform, EconomyKind kind) const;
    void add(int offset, const std::string& reform, EconomyKind kind, const SolvedEconomy& economy);
    // The baseline of offset re-solved at scale for the reform's consumption equivalents.
    std::optional<RescaledPoint> rescaled(int offset, const std::string& reform, double scale) const;
    void add(int offset, const std::string& reform, const RescaledPoint& rescaled);
    // Adds what the log at path (of the same experiment) holds and this one lacks;
    // what both hold must be the same. Returns how many entries were added.
    int merge(const std::string& path);

private:
    void insert_economy(long long offset, const std::string& reform, const std::string& kind, const std::string& ended,
                        long long iterations, double seconds, const std::string& bytes);
    sqlite3* db_ = nullptr;
    std::string path_;
};

// What the experiment's log is, for the functions of program_base/log_database.h.
extern const LogKind EXPERIMENT_LOG;

// The bytes a log keeps of each (for the tests: what is read back is what was written).
std::string economy_bytes(const SolvedEconomy& economy);
SolvedEconomy economy_of_bytes(const std::string& bytes);
std::string rescaled_bytes(const RescaledPoint& rescaled);
RescaledPoint rescaled_of_bytes(const std::string& bytes);
