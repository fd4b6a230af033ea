/*
 * Formats an experiment's result as the text of two CSV files, one line per result row, without
 * touching the disk. Each header string and the concatenation below it list the same columns in
 * the same order and must be changed together.
 */
#include "experiment/experiment_outputs.h"

#include <cmath>

#include "program_base/results_table.h"

// The program passes the two texts to write_output_set in this same order, so a new or moved name
// needs its text moved with it.
const std::vector<std::string> EXPERIMENT_OUTPUT_NAMES = {"comparison.csv", "welfare.csv"};

namespace {

// sd, min, max over the offsets: no standard deviation over one offset is an empty
// field, a statistic of values that are no number "nan".
std::string spread(const OverOffsets& o) {
    // A missing deviation beside a real mean gives an empty field; if the mean is NaN too, the
    // deviation is written as a number that is not one.
    const bool one_offset = std::isnan(o.sd) && !std::isnan(o.mean);
    return (one_offset ? std::string() : csv_number(o.sd)) + "," + csv_number(o.min) + "," + csv_number(o.max);
}

// The economy a row's reform values come from, and whether its budget balances.
const char* prices_of(EconomyKind kind) {
    // Fields are joined without quotes, so neither text may hold a comma; hence the semicolon.
    return kind == EconomyKind::general ? "its own equilibrium" : "the baseline's; the budget does not balance";
}

} // namespace

// The first four numbers are means over the offsets; each spread call then fills three columns,
// making 15 in all.
std::string comparison_csv(const ExperimentResult& result, int seed_offsets) {
    std::string text =
        "reform,equilibrium,prices,quantity,baseline,reform_value,difference,percent_difference,"
        "difference_sd,difference_min,difference_max,percent_difference_sd,percent_difference_min,"
        "percent_difference_max,seed_offsets\n";
    for (const ComparisonRow& r : result.comparison)
        text += r.reform + "," + economy_kind_name(r.kind) + "," + prices_of(r.kind) + "," + r.quantity + "," +
                csv_number(r.baseline.mean) + "," + csv_number(r.value.mean) + "," + csv_number(r.difference.mean) +
                "," + csv_number(r.percent.mean) + "," + spread(r.difference) + "," +
                spread(r.percent) + "," + std::to_string(seed_offsets) + "\n";
    return text;
}

// The size of a group gets its minimum and maximum but no deviation, so spread is not used for it.
// The row has 19 fields.
std::string welfare_csv(const ExperimentResult& result, int seed_offsets) {
    std::string text =
        "reform,equilibrium,generation,group_kind,group,people,cev_held_percent,cev_reoptimised_percent,"
        "cev_reoptimised_half_width_percent,cev_reoptimised_within_tolerance,cev_held_sd,cev_held_min,cev_held_max,"
        "cev_reoptimised_sd,cev_reoptimised_min,cev_reoptimised_max,people_min,people_max,seed_offsets\n";
    for (const WelfareRow& r : result.welfare) {
        text += r.reform + "," + economy_kind_name(r.kind) + "," + std::to_string(r.generation) + "," + r.group_kind +
                "," + r.group + "," + csv_number(r.people.mean) + "," + csv_number(r.held.mean) + "," +
                csv_number(r.reoptimised.mean) + "," + csv_number(r.reoptimised_half_width) + "," +
                (r.within_tolerance ? "yes" : "no") + "," + spread(r.held) + "," +
                spread(r.reoptimised) + "," + csv_number(r.people.min) + "," + csv_number(r.people.max) +
                "," + std::to_string(seed_offsets) + "\n";
    }
    return text;
}
