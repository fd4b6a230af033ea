/*
 * Checks the text that runs leave behind: single numbers, the run identifier, and the rows for
 * iterations and for moments. A row is split at its commas, its fields are parsed back, and they
 * are compared with the source values bit by bit. Headers are split the same way, so names and
 * values are checked at the same positions. Both kinds of row share one fixture, whose values are
 * mostly unlike the defaults.
 */
#include "program_base/results_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/run/equilibrium_step.h"
#include "program_base/parameter_file.h"
#include "report/moments.h"

namespace {

// Splits at every comma with no notion of quoting. An empty last field yields no entry, so such a
// row comes out one short and fails the size checks.
std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

double read_back(const std::string& field) {
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    // strtod stops at the first character it cannot use, so reaching the terminator shows that
    // nothing trails the number.
    EXPECT_EQ(*end, '\0') << field;
    return value;
}

// Comparing bytes tells -0.0 from 0.0, which == treats as equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ResultsTable, NumbersReadBackToTheSameDouble) {
    // Chosen to break a careless format: a signed zero, neighbours of short decimals such as
    // 0.7999999999999999, the smallest subnormal, both ends of the normal range, and a float
    // widened to double.
    const double values[] = {0.0, -0.0, 0.1, 0.7999999999999999, 1.0 / 3.0, 18210.123456789012, -2.5e-7,
                             0.21699999272823334, 4.9406564584124654e-324, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(), static_cast<double>(0.1f)};
    for (double value : values) {
        const std::string text = csv_number(value);
        EXPECT_TRUE(same_bits(read_back(text), value)) << text;
    }
    EXPECT_EQ(csv_number(std::numeric_limits<double>::quiet_NaN()), "nan");
    // A NaN's sign must not show, though printf may write it as -nan.
    EXPECT_EQ(csv_number(-std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(csv_number(HUGE_VAL), "inf");
    EXPECT_EQ(csv_number(-HUGE_VAL), "-inf");
    EXPECT_EQ(csv_number(0.5), "0.5");
}

TEST(ResultsTable, RunIdentifierNamesTheSubsidyAndTheOptions) {
    RunSettings settings;
    settings.owner_capital = OwnerCapital::own_minus_business;
    settings.damping = 0.5;
    const std::string defaults = parameters_hash(Parameters{});
    // Seventeen significant digits tell any two doubles apart, hence 0.69999999999999996 for 0.7;
    // 0.5 is exact and stays short.
    EXPECT_EQ(run_id(0.7, settings, defaults),
              "subsidy=0.69999999999999996;owner_capital=own-minus-business;damping=0.5;max_iterations=1000");
    EXPECT_EQ(run_id(0.7999999999999999, RunSettings{}, defaults),
              "subsidy=0.79999999999999993;owner_capital=business-minus-own;damping=1;max_iterations=1000");
    // Another parameter set is named by its hash, so its rows never share a run_id with the defaults'.
    EXPECT_EQ(run_id(0.7, settings, "0123456789abcdef"),
              "subsidy=0.69999999999999996;owner_capital=own-minus-business;damping=0.5;max_iterations=1000;"
              "parameters=0123456789abcdef");

    // The new choices are named only when they differ from the model's own, so
    // the identifiers of runs without them stay as they were.
    settings.damping_rule = DampingRule::adaptive;
    settings.equilibrium = EquilibriumMethod::anderson;
    // damping still holds 0.5, but under the adaptive rule the identifier says auto instead. The
    // start is written as wage, interest rate and tax rate, joined by slashes.
    settings.start_prices = {18224.806513595675, 0.32759223511872604, 0.0079865701193972908};
    EXPECT_EQ(run_id(0.7, settings, defaults),
              "subsidy=0.69999999999999996;owner_capital=own-minus-business;damping=auto;max_iterations=1000;"
              "equilibrium=anderson;start=18224.806513595675/0.32759223511872604/0.0079865701193972908");
    // The prices decide whether a start is named, not the StartChoice: above they differed and
    // were named without it being set here, while now it says given and nothing is added.
    settings.start_prices = MODEL_START_PRICES;
    settings.start = StartChoice::given; // the model's start given on the command line is the same run
    EXPECT_EQ(run_id(0.7, settings, defaults),
              "subsidy=0.69999999999999996;owner_capital=own-minus-business;damping=auto;max_iterations=1000;"
              "equilibrium=anderson");
}

struct Rows : ::testing::Test {
    RunLabel label{2, 0.7999999999999999,
                   {OwnerCapital::own_minus_business, 1.0 / 3.0, 40, DampingRule::fixed, EquilibriumMethod::anderson,
                    StartChoice::given, {18000.25, 1.0 / 3.0, 0.0}},
                   "00ff00ff00ff00ff"};
    // The NaN and the -0.0 are there to show that a row keeps special values. Thirds have no
    // finite decimal form, so they test the digits written.
    IterationRecord iteration{7,    {18210.5, 0.32770000000000005, 0.0081}, {18211.25, 0.3277, std::nan("")},
                              {1.0e9 / 3.0, 54321.123, 7.0e8, -0.0}, true, 0.0625, PricesFrom::fallback};

    // Both kinds of row begin with the same six columns and end with the parameter hash. Callers
    // must assert the field count first, because the indexing here is unchecked.
    void expect_label(const std::vector<std::string>& fields) {
        EXPECT_EQ(fields[0], run_id(label.subsidy, label.settings, label.parameters));
        EXPECT_EQ(fields.back(), "00ff00ff00ff00ff");
        EXPECT_EQ(fields[1], "2");
        EXPECT_TRUE(same_bits(read_back(fields[2]), label.subsidy));
        EXPECT_EQ(fields[3], "own-minus-business");
        EXPECT_TRUE(same_bits(read_back(fields[4]), 1.0 / 3.0));
        EXPECT_EQ(fields[5], "40");
    }

    // damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate from `first` on.
    void expect_method(const std::vector<std::string>& header, const std::vector<std::string>& fields, std::size_t first) {
        // Names are checked along with values, so a column moved in the header but not in the row,
        // or the reverse, fails.
        const char* names[] = {"damping_rule", "equilibrium", "start_wage", "start_interest_rate", "start_tax_rate"};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(header[first + i], names[i]);
        EXPECT_EQ(fields[first], "fixed");
        EXPECT_EQ(fields[first + 1], "anderson");
        EXPECT_EQ(fields[first + 2], "18000.25");
        EXPECT_TRUE(same_bits(read_back(fields[first + 3]), 1.0 / 3.0));
        EXPECT_EQ(fields[first + 4], "0");
    }
};

TEST_F(Rows, GePathRowHoldsTheIterationUnderItsHeader) {
    const std::vector<std::string> header = columns(GE_PATH_HEADER);
    const std::vector<std::string> fields = columns(ge_path_row(label, iteration));
    // 6 label columns, the iteration number, 6 prices, 4 aggregates, a flag, 5 method columns,
    // step, prices_from and the hash make 26.
    ASSERT_EQ(header.size(), 26u);
    EXPECT_EQ(header.back(), "parameters");
    ASSERT_EQ(fields.size(), header.size());
    expect_label(fields);
    EXPECT_EQ(fields[6], "7");
    const double expected[] = {18210.5, 0.32770000000000005, 0.0081, 18211.25, 0.3277};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(same_bits(read_back(fields[7 + i]), expected[i])) << header[7 + i];
    // A NaN is compared as text, since its bits need not survive being written and parsed.
    EXPECT_EQ(fields[12], "nan");
    const double aggregates[] = {1.0e9 / 3.0, 54321.123, 7.0e8, -0.0};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(read_back(fields[13 + i]), aggregates[i])) << header[13 + i];
    EXPECT_EQ(fields[17], "1");
    expect_method(header, fields, 18);
    EXPECT_EQ(header[23], "step");
    EXPECT_EQ(fields[23], "0.0625");
    EXPECT_EQ(header[24], "prices_from");
    EXPECT_EQ(fields[24], "fallback");
}

TEST_F(Rows, MomentsRowHoldsTheRunAndItsTwentyEightMomentsUnderTheHeader) {
    RunSummary summary;
    summary.ge_iterations = 9;
    summary.ended = LoopEnd::iteration_cap;
    summary.prices = iteration.prices;
    summary.updated = {18211.25, 0.3277, 0.0081000000000000013};
    Moments& m = summary.moments;
    // The groups fill the 28 moments in order: four of 3, nine transitions, two of 2, then three
    // single values. That puts the slope at 25 and the NaN at 27, the last.
    m = {{0.5, 0.25, 0.25}, {0.8, 0.15, 0.05}, {1.0 / 7.0, 2.0, 3.0}, {4.0, 5.0, -6.0},
         {0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.2, 0.2, 0.6}, {37.5, 41.25}, {10.0, 12.5},
         0.1f, -10.133, std::nan("")};
    const std::vector<std::string> header = columns(MOMENTS_HEADER);
    const std::vector<std::string> fields = columns(moments_row(label, summary));
    // The 14 leading columns are the 6 of the label, the iteration count, how the loop ended, 3
    // prices and 3 updated prices; the 5 method columns and the hash follow the moments.
    ASSERT_EQ(header.size(), 14u + MOMENT_COUNT + 5u + 1u);
    EXPECT_EQ(header.back(), "parameters");
    ASSERT_EQ(fields.size(), header.size());
    expect_label(fields);
    EXPECT_EQ(fields[6], "9");
    EXPECT_EQ(fields[7], "iteration-cap");
    EXPECT_TRUE(same_bits(read_back(fields[13]), 0.0081000000000000013));
    EXPECT_EQ(header[14], "share_no_college");
    EXPECT_EQ(header[14 + 25], "intergenerational_income_slope");
    EXPECT_EQ(header[14 + MOMENT_COUNT - 1], "income_gini");
    const std::array<double, MOMENT_COUNT> values = moment_values(m);
    EXPECT_EQ(values[25], static_cast<double>(0.1f)) << "the slope widened from single precision";
    // Transitions start at moment 12, three per starting career, so 15 opens the second career's
    // row and holds 0.1. Stored the other way round it would be the 0.05 that follows 0.9.
    EXPECT_EQ(header[14 + 15], "transition_non_incorp_to_worker");
    EXPECT_EQ(values[15], 0.1) << "from-career major";
    for (int i = 0; i < MOMENT_COUNT - 1; ++i)
        EXPECT_TRUE(same_bits(read_back(fields[14 + i]), values[i])) << header[14 + i];
    EXPECT_EQ(fields[14 + MOMENT_COUNT - 1], "nan");
    expect_method(header, fields, 14 + MOMENT_COUNT);

    summary.ended = LoopEnd::cycle;
    EXPECT_EQ(columns(moments_row(label, summary))[7], "cycle");
}


} // namespace
