// The experiment run as a function: every economy at every seed offset solved
// (or replayed from the log), the comparison of prices and moments, the welfare
// measures by group, and both over the seed offsets; the tables come back as
// data, and the program writes them (experiment/experiment_outputs.h).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment/economy.h"
#include "experiment/experiment_file.h"
#include "experiment/experiment_log.h"

// What is run: everything, or one task of a cluster's job (the others' results come from the log).
struct ExperimentPhase {
    enum class Kind { all, baseline, reform } kind = Kind::all;
    int task = 0; // baseline: the seed offset number; reform: offset number * reforms + reform number
};

// The experiment cannot go on (status 1).
struct ExperimentFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A statistic over the seed offsets: mean, standard deviation (divisor K - 1; NaN
// for one offset) and the range.
struct OverOffsets {
    double mean, sd, min, max;
};
OverOffsets over_offsets(const std::vector<double>& values);

struct ComparisonRow {
    std::string reform;
    EconomyKind kind; // general or partial
    std::string quantity;
    OverOffsets baseline, value, difference, percent; // percent: 100*(value - baseline)/|baseline|, 0 when equal
};

struct WelfareRow {
    std::string reform;
    EconomyKind kind;
    int generation; // 1 or 2
    std::string group_kind, group;
    OverOffsets people, held, reoptimised; // the consumption equivalents in percent
    double reoptimised_half_width;         // the widest over the offsets, in percent
    bool within_tolerance;                 // at every offset
};

// One economy as it ended, for the progress lines and the summary table.
struct EconomyNote {
    int offset;
    std::string reform; // empty: the baseline
    EconomyKind kind;
    LoopEnd ended;
    int iterations;
    Prices prices;
    double seconds;
    bool replayed;
};

struct ExperimentResult {
    std::vector<ComparisonRow> comparison;
    std::vector<WelfareRow> welfare;
    std::vector<EconomyNote> economies;
    int rescaled_solves = 0;   // re-solves of a baseline made (not replayed)
    int rescaled_replayed = 0; // taken from the log
    bool all_settled = true;         // every baseline and general equilibrium settled
    bool all_within_tolerance = true; // every re-optimised equivalent bracketed within the tolerance
};

struct ExperimentHooks {
    std::function<void(const std::string&)> progress = [](const std::string&) {};
    ExperimentLog* log = nullptr; // null: nothing replayed or kept
    ExperimentPhase phase;
};

// The quantities of the comparison, in its order: the prices in force, the tax that
// balances the budget (the update's), the budget's deficit (subsidy less the wage
// tax collected), then the moments.
const std::vector<std::string>& comparison_quantities();

// The whole experiment, or with a task phase only that task (the result then holds
// its notes alone). Throws an ExperimentFailure, a LogFailure, or what the model throws.
ExperimentResult run_experiment(const ExperimentSettings& settings, EconomySolver& solver, const ExperimentHooks& hooks);

// Re-solves the re-optimised equivalents of one reform may add at one offset.
constexpr int MOST_RESCALED_SOLVES = 200;
