// What an experiment came to, in brief: per reform and equilibrium the percent
// change of the prices and the welfare moment and everyone's consumption
// equivalents of both generations, and each economy as it ended. The program
// prints the summary as a table at the end; a caller in this process takes both
// as tables of 17-digit numbers.
#pragma once

#include <string>
#include <vector>

#include "experiment/experiment_file.h"
#include "experiment/experiment_run.h"

struct SummaryRow {
    std::string reform;
    EconomyKind kind; // general or partial
    // Means over the seed offsets, in percent.
    double wage, interest_rate, tax_rate, welfare;
    double held[GENERATIONS], reoptimised[GENERATIONS]; // everyone's equivalents
};

std::vector<SummaryRow> summary_rows(const ExperimentSettings& settings, const ExperimentResult& result);

// The table printed on standard error: the rows, then what did not settle and
// whether an equivalent is outside its tolerance.
std::string summary_text(const ExperimentSettings& settings, const ExperimentResult& result);

// The rows as CSV: reform,equilibrium,wage_percent,interest_rate_percent,tax_rate_percent,
// welfare_percent,cev_held_percent,cev_reoptimised_percent,generation_2_cev_held_percent,
// generation_2_cev_reoptimised_percent.
std::string summary_csv(const std::vector<SummaryRow>& rows);

// Every economy solved or replayed, in the order it came:
// seed_offset,reform,economy,ended,iterations,wage,interest_rate,tax_rate,seconds,from_log
// (seed_offset the offset's simulation.seed_offset; reform empty for the baseline).
std::string economies_csv(const ExperimentSettings& settings, const ExperimentResult& result);
