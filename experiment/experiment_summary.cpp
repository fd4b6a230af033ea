/*
 * Condenses an ExperimentResult into a short table for people and CSV text for programs.
 * summary_rows picks the means over the seed offsets out of the comparison and welfare rows;
 * summary_text calls it and adds what did not settle or stayed outside the tolerance, while
 * summary_csv formats rows the caller already has. economies_csv bypasses the rows and lists the
 * notes directly.
 */
#include "experiment/experiment_summary.h"

#include <limits>

#include "program_base/program_outcome.h"
#include "program_base/results_table.h"

namespace {

// Stands for a number whose row is not in the result, as after a task phase, which fills neither
// the comparison nor the welfare rows.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

} // namespace

std::vector<SummaryRow> summary_rows(const ExperimentSettings& s, const ExperimentResult& result) {
    const auto percent = [&](const std::string& reform, EconomyKind kind, const std::string& quantity) {
        // The first match wins, so reforms need distinct names to get their own numbers.
        for (const ComparisonRow& r : result.comparison)
            if (r.reform == reform && r.kind == kind && r.quantity == quantity) return r.percent.mean;
        return NONE;
    };
    // Takes the generation counted from 1, as WelfareRow stores it, and the flag picks between the
    // held and the re-optimised mean of the same row.
    const auto everyone = [&](const std::string& reform, EconomyKind kind, int generation, bool held) {
        for (const WelfareRow& w : result.welfare)
            if (w.reform == reform && w.kind == kind && w.generation == generation && w.group_kind == "everyone")
                return held ? w.held.mean : w.reoptimised.mean;
        return NONE;
    };
    std::vector<SummaryRow> rows;
    for (const Reform& reform : s.reforms)
        for (EconomyKind kind : {EconomyKind::general, EconomyKind::partial}) {
            // Filled by position: the four percents must follow the field order of SummaryRow.
            // They are all doubles, so a swap would still compile.
            SummaryRow row{reform.name,
                           kind,
                           percent(reform.name, kind, "wage"),
                           percent(reform.name, kind, "interest_rate"),
                           percent(reform.name, kind, "tax_rate"),
                           percent(reform.name, kind, "welfare"),
                           {},
                           {}};
            // The arrays count generations from 0 and the welfare rows from 1, hence g + 1.
            for (int g = 0; g < GENERATIONS; ++g) {
                row.held[g] = everyone(reform.name, kind, g + 1, true);
                row.reoptimised[g] = everyone(reform.name, kind, g + 1, false);
            }
            rows.push_back(row);
        }
    return rows;
}

std::string summary_text(const ExperimentSettings& s, const ExperimentResult& result) {
    // Re-solves made and re-solves replayed are added up, so the figure tells how many the
    // equivalents used, not how many this run computed.
    std::string table = "\n" + std::to_string(result.economies.size()) + " economies, " +
                        std::to_string(result.rescaled_solves + result.rescaled_replayed) +
                        " re-solves of a baseline for the re-optimised equivalents, over " +
                        std::to_string(s.seed_offsets) + (s.seed_offsets == 1 ? " seed offset\n" : " seed offsets\n");
    // The widths here must equal those in the row loop below, or headings and numbers drift apart.
    // The CEV columns without a generation in their heading are those of generation 1.
    table += "  " + table_column("reform", 28) + table_column("equilibrium", 12) + table_column("wage %", 12) + table_column("rate %", 12) +
             table_column("tax %", 12) + table_column("welfare", 14) + table_column("CEV held %", 14) + table_column("CEV re-opt. %", 14) +
             table_column("gen. 2 held %", 14) + "gen. 2 re-opt. %\n";
    for (const SummaryRow& r : summary_rows(s, result))
        table += "  " + table_column(r.reform, 28) + table_column(economy_kind_name(r.kind), 12) +
                 table_column(summary_number(r.wage), 12) + table_column(summary_number(r.interest_rate), 12) +
                 table_column(summary_number(r.tax_rate), 12) + table_column(summary_number(r.welfare), 14) +
                 table_column(summary_number(r.held[0]), 14) + table_column(summary_number(r.reoptimised[0]), 14) +
                 table_column(summary_number(r.held[1]), 14) + summary_number(r.reoptimised[1]) + "\n";
    // Partial economies are passed over, because they stop after one iteration by design. The
    // number printed is the offset's position counted from 0, not the seed offset that
    // economies_csv writes.
    for (const EconomyNote& e : result.economies)
        if (e.kind != EconomyKind::partial && e.ended != LoopEnd::settled)
            table += "  not settled: " + (e.reform.empty() ? std::string("the baseline") : "the reform \"" + e.reform + "\"") +
                     " at seed offset number " + std::to_string(e.offset) + " (" + loop_end_name(e.ended) + ")\n";
    if (!result.all_within_tolerance)
        table += "  some re-optimised equivalents are not within the tolerance " + summary_number(s.cev_tolerance) +
                 " (welfare.csv: cev_reoptimised_within_tolerance)\n";
    return without_trailing_spaces(table);
}

// The fields must be written in the order of the heading, where generation 1 has no prefix and
// generation 2 has one.
std::string summary_csv(const std::vector<SummaryRow>& rows) {
    std::string text =
        "reform,equilibrium,wage_percent,interest_rate_percent,tax_rate_percent,welfare_percent,cev_held_percent,"
        "cev_reoptimised_percent,generation_2_cev_held_percent,generation_2_cev_reoptimised_percent\n";
    for (const SummaryRow& r : rows)
        text += r.reform + "," + economy_kind_name(r.kind) + "," + csv_number(r.wage) + "," +
                csv_number(r.interest_rate) + "," + csv_number(r.tax_rate) + "," + csv_number(r.welfare) + "," +
                csv_number(r.held[0]) + "," + csv_number(r.reoptimised[0]) + "," + csv_number(r.held[1]) + "," +
                csv_number(r.reoptimised[1]) + "\n";
    return text;
}

std::string economies_csv(const ExperimentSettings& s, const ExperimentResult& result) {
    std::string text = "seed_offset,reform,economy,ended,iterations,wage,interest_rate,tax_rate,seconds,from_log\n";
    // The note holds the position of the offset, so the base is added: a base of 100 and position
    // 2 are written as 102.
    for (const EconomyNote& e : result.economies)
        text += std::to_string(s.baseline.parameters.simulation.seed_offset + e.offset) + "," + e.reform + "," +
                economy_kind_name(e.kind) + "," + loop_end_name(e.ended) + "," + std::to_string(e.iterations) + "," +
                csv_number(e.prices.wage) + "," + csv_number(e.prices.interest_rate) + "," +
                csv_number(e.prices.tax_rate) + "," + csv_number(e.seconds) + "," + (e.replayed ? "yes" : "no") + "\n";
    return text;
}
