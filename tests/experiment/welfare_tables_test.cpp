// The welfare groups of a small planted population, whose members are known by
// hand, and the rows of comparison.csv and welfare.csv read back field by field.
#include "experiment/experiment_outputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "experiment/experiment_summary.h"
#include "experiment/welfare_groups.h"

namespace {

// NaN marks a standard deviation that does not exist, as with a single offset. The rows expected
// below show it written as an empty field. NaN compares unequal even to itself, so it is checked
// through the text of the table.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Splits at each comma and knows no quoting, so a comma inside a text would shift every later
// column. The expected economy text has a semicolon where a comma might stand.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline yields nothing after a final comma, so "a,b," would come back as two fields. This
    // adds the empty third one. An empty line gives no fields at all.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

// Line `row` (0: the header) of a table, as fields.
std::vector<std::string> row_of(const std::string& table, int row) {
    std::stringstream in(table);
    std::string line;
    // Each read overwrites the last, so row + 1 reads leave the wanted line. In a table that ends
    // in a newline, a row past the end leaves the line empty, which the checks on the field count
    // then report.
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    return fields_of(line);
}

// Ten people; wealth falls with the position except for a tie (people 3 and 4), the
// employee ability rises, the other two are planted to rank in other orders.
std::vector<PersonTraits> ten_people() {
    // By the groups expected below, 0 is no college, 1 college and 2 elite.
    const int education[10] = {0, 2, 1, 0, 1, 1, 0, 2, 0, 1};
    const double wealth[10] = {90, 80, 70, 60, 60, 50, 40, 30, 20, 10};
    const double non_incorp[10] = {5, 4, 3, 2, 1, 0, 9, 8, 7, 6};
    std::vector<PersonTraits> people;
    // The third ability is 1.0 for everyone, so its terciles rest on the tie rule alone.
    for (int i = 0; i < 10; ++i) people.push_back({education[i], wealth[i], {0.1 * i, non_incorp[i], 1.0}});
    return people;
}

// Returns a reference into the caller's vector, which must outlive it. A missing group throws with
// its kind and label in the message, so the test fails by name instead of reading a wrong group.
const WelfareGroup& group(const std::vector<WelfareGroup>& groups, const std::string& kind, const std::string& label) {
    for (const WelfareGroup& g : groups)
        if (g.kind == kind && g.label == label) return g;
    throw std::runtime_error("no group " + kind + " " + label);
}

// Quantiles by rank, lowest first, ties in the people's order, sizes within one
// (ten people: quintiles of 2, terciles of 4, 3 and 3); members ascending.
TEST(WelfareGroups, EachGroupHoldsThePeopleOfItsRanks) {
    const std::vector<WelfareGroup> groups = welfare_groups(ten_people());
    // The sequence itself is checked: the lookups by name further down would still pass if the
    // groups came in another order.
    const std::vector<std::pair<std::string, std::string>> order = {
        {"everyone", "all"},
        {"education", "no college"},
        {"education", "college"},
        {"education", "elite"},
        {"initial_wealth_quintile", "1"},
        {"initial_wealth_quintile", "2"},
        {"initial_wealth_quintile", "3"},
        {"initial_wealth_quintile", "4"},
        {"initial_wealth_quintile", "5"},
        {"employee_ability_tercile", "1"},
        {"employee_ability_tercile", "2"},
        {"employee_ability_tercile", "3"},
        {"non_incorp_ability_tercile", "1"},
        {"non_incorp_ability_tercile", "2"},
        {"non_incorp_ability_tercile", "3"},
        {"incorp_ability_tercile", "1"},
        {"incorp_ability_tercile", "2"},
        {"incorp_ability_tercile", "3"}};
    // An assertion that stops the test, because the loop indexes groups by the size of order.
    ASSERT_EQ(groups.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(groups[i].kind, order[i].first) << i;
        EXPECT_EQ(groups[i].label, order[i].second) << i;
    }
    using Members = std::vector<int>;
    // Members are listed by position, not by rank: the poorest is person 9, yet the first wealth
    // quintile is expected as 8, 9.
    EXPECT_EQ(group(groups, "everyone", "all").members, (Members{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(group(groups, "education", "no college").members, (Members{0, 3, 6, 8}));
    EXPECT_EQ(group(groups, "education", "college").members, (Members{2, 4, 5, 9}));
    EXPECT_EQ(group(groups, "education", "elite").members, (Members{1, 7}));
    // Wealth 60 twice: person 3 ranks before person 4, so 3 is in the third quintile, 4 in the fourth.
    EXPECT_EQ(group(groups, "initial_wealth_quintile", "1").members, (Members{8, 9}));
    EXPECT_EQ(group(groups, "initial_wealth_quintile", "2").members, (Members{6, 7}));
    EXPECT_EQ(group(groups, "initial_wealth_quintile", "3").members, (Members{3, 5}));
    // Ranks 6 and 7 from the bottom, counting from 0: person 4 with the second 60, then person 2
    // with 70.
    EXPECT_EQ(group(groups, "initial_wealth_quintile", "4").members, (Members{2, 4}));
    EXPECT_EQ(group(groups, "initial_wealth_quintile", "5").members, (Members{0, 1}));
    EXPECT_EQ(group(groups, "employee_ability_tercile", "1").members, (Members{0, 1, 2, 3}));
    EXPECT_EQ(group(groups, "employee_ability_tercile", "2").members, (Members{4, 5, 6}));
    EXPECT_EQ(group(groups, "employee_ability_tercile", "3").members, (Members{7, 8, 9}));
    // The four lowest values, 0 to 3, belong to people 5, 4, 3 and 2. The next three, 4 to 6,
    // belong to 1, 0 and 9, so the second tercile wraps round the ends of the list.
    EXPECT_EQ(group(groups, "non_incorp_ability_tercile", "1").members, (Members{2, 3, 4, 5}));
    EXPECT_EQ(group(groups, "non_incorp_ability_tercile", "2").members, (Members{0, 1, 9}));
    EXPECT_EQ(group(groups, "non_incorp_ability_tercile", "3").members, (Members{6, 7, 8}));
    // All tied: the order of the simulation.
    EXPECT_EQ(group(groups, "incorp_ability_tercile", "1").members, (Members{0, 1, 2, 3}));
    EXPECT_EQ(group(groups, "incorp_ability_tercile", "3").members, (Members{7, 8, 9}));
}

TEST(WelfareGroups, TheMeanOfEachPartIsOverTheMembers) {
    // The entry of 100s is outside the members 0 and 2 and would show in every part if it were
    // counted: utility is (1 + 3) / 2 = 2, but would be 104 / 3 with it.
    const std::vector<ValueParts> parts = {{1, 2, 3, 4}, {100, 100, 100, 100}, {3, 6, 9, 12}};
    const ValueParts mean = group_mean(parts, {0, 2});
    EXPECT_EQ(mean.utility, 2.0);
    EXPECT_EQ(mean.periods, 4.0);
    EXPECT_EQ(mean.taste, 6.0);
    EXPECT_EQ(mean.constant, 8.0);
    // The overload for plain numbers: (1 + 4) / 2 = 2.5, where all three entries would give 35.
    EXPECT_EQ(group_mean(std::vector<double>{1.0, 100.0, 4.0}, {0, 2}), 2.5);
}

OverOffsets over(double mean, double sd, double min, double max) { return {mean, sd, min, max}; }

// Every column of both files from rows of distinct numbers: one offset (no standard
// deviation, an empty field) and several.
TEST(ExperimentOutputs, EachColumnHoldsItsOwnNumber) {
    ExperimentResult result;
    // The four records give their means first, in order. The deviation, minimum and maximum follow
    // for the third and fourth alone, so those of the first two appear nowhere in the expected
    // row.
    result.comparison.push_back({"free college", EconomyKind::general, "wage", over(1, NONE, 1, 1), over(2, NONE, 2, 2),
                                 over(3, NONE, 3, 3), over(4, NONE, 4, 4)});
    // The fractions are sums of powers of two, so they are exact in binary and their short decimal
    // text can be matched literally.
    result.comparison.push_back({"free college", EconomyKind::partial, "tax_rate", over(1, 0.5, 0.25, 1.5),
                                 over(2, 0.5, 1.25, 2.5), over(3, 0.125, 2.75, 3.25), over(4, 0.0625, 3.5, 4.5)});
    // The first record's mean comes early in the row and its range, 1190 and 1210, near the end.
    // Its deviation of 10 is not among the expected fields.
    result.welfare.push_back({"free college", EconomyKind::partial, 2, "initial_wealth_quintile", "3",
                              over(1200, 10, 1190, 1210), over(-1.5, 0.25, -1.75, -1.25), over(-1, 0.125, -1.125, -0.875),
                              0.03125, false});
    result.welfare.push_back({"free college", EconomyKind::general, 1, "everyone", "all", over(6000, NONE, 6000, 6000),
                              over(0.5, NONE, 0.5, 0.5), over(0.75, NONE, 0.75, 0.75), 0.0, true});
    // The 3 passed here comes back as the last field of each row.
    const std::string comparison = comparison_csv(result, 3);
    const std::vector<std::string> header = row_of(comparison, 0);
    const std::vector<std::vector<std::string>> comparison_rows = {
        {"free college", "general", "its own equilibrium", "wage", "1", "2", "3", "4", "", "3", "3", "", "4", "4", "3"},
        {"free college", "partial", "the baseline's; the budget does not balance", "tax_rate", "1", "2", "3", "4",
         "0.125", "2.75", "3.25", "0.0625", "3.5", "4.5", "3"}};
    for (int r = 0; r < 2; ++r) {
        const std::vector<std::string> fields = row_of(comparison, r + 1);
        ASSERT_EQ(fields.size(), header.size()) << "row " << r;
        for (std::size_t c = 0; c < header.size(); ++c)
            EXPECT_EQ(fields[c], comparison_rows[r][c]) << "comparison row " << r << " column " << header[c];
    }
    const std::string welfare = welfare_csv(result, 3);
    const std::vector<std::string> welfare_header = row_of(welfare, 0);
    // Partial comes before general here, the reverse of the comparison rows: both tables keep the
    // order in which the rows were added.
    const std::vector<std::vector<std::string>> welfare_rows = {
        {"free college", "partial", "2", "initial_wealth_quintile", "3", "1200", "-1.5", "-1", "0.03125", "no", "0.25",
         "-1.75", "-1.25", "0.125", "-1.125", "-0.875", "1190", "1210", "3"},
        {"free college", "general", "1", "everyone", "all", "6000", "0.5", "0.75", "0", "yes", "", "0.5", "0.5", "",
         "0.75", "0.75", "6000", "6000", "3"}};
    for (int r = 0; r < 2; ++r) {
        const std::vector<std::string> fields = row_of(welfare, r + 1);
        // Stops before the loop indexes fields by the header's length. The expected rows are
        // indexed the same way, so a new column needs a new entry in each of them.
        ASSERT_EQ(fields.size(), welfare_header.size()) << "row " << r;
        for (std::size_t c = 0; c < welfare_header.size(); ++c)
            EXPECT_EQ(fields[c], welfare_rows[r][c]) << "welfare row " << r << " column " << welfare_header[c];
    }
}

// The summary's rows take each reform's own rows, of its equilibrium, and everyone's
// equivalents of each generation; the economies' table names the offset's seed offset.
TEST(ExperimentOutputs, TheSummaryAndTheEconomiesTakeTheirOwnRows) {
    ExperimentSettings s;
    // Set before the reforms copy these parameters, so they carry 40 too.
    s.baseline.parameters.simulation.seed_offset = 40;
    s.reforms.push_back({"a", s.baseline.parameters, 0.7, s.baseline.run});
    s.reforms.push_back({"b", s.baseline.parameters, 0.9, s.baseline.run});
    ExperimentResult result;
    const char* const quantities[] = {"wage", "interest_rate", "tax_rate", "welfare"};
    // One counter runs through all the rows, so a number in the wrong place tells which row it
    // came from.
    double number = 0;
    for (const char* reform : {"a", "b"})
        for (EconomyKind kind : {EconomyKind::general, EconomyKind::partial}) {
            for (const char* q : quantities) {
                number += 1;
                // The first three records are left empty and the number sits in the fourth, the
                // one the summary has to read.
                result.comparison.push_back({reform, kind, q, {}, {}, {}, over(number, NONE, number, number)});
            }
            for (int g = 1; g <= 2; ++g) {
                // A decoy placed ahead of everyone's row of the same generation: a summary that
                // ignored the group would pick up -99.
                result.welfare.push_back({reform, kind, g, "education", "college", {}, over(-99, NONE, -99, -99),
                                          over(-99, NONE, -99, -99), 0.0, true});
                number += 1;
                // Keeps the first number of the pair before the counter moves on: 5 is held and 6
                // reoptimised for reform a, general, generation 1.
                const double held = number;
                number += 1;
                result.welfare.push_back({reform, kind, g, "everyone", "all", {}, over(held, NONE, held, held),
                                          over(number, NONE, number, number), 0.0, true});
            }
        }
    // a general: 1..4 and 5, 6 (generation 1), 7, 8 (generation 2); a partial: 9..16; b: 17..32.
    const std::vector<SummaryRow> rows = summary_rows(s, result);
    ASSERT_EQ(rows.size(), 4u);
    for (int r = 0; r < 4; ++r) {
        // Each reform and economy uses eight numbers, four quantities and two pairs, so row 3
        // starts after 24 and holds 25 to 32.
        const double first = 8.0 * r;
        EXPECT_EQ(rows[r].reform, r < 2 ? "a" : "b");
        EXPECT_EQ(rows[r].kind, r % 2 == 0 ? EconomyKind::general : EconomyKind::partial);
        const double expected[] = {first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7, first + 8};
        // Listed in the order the numbers were dealt out. Index 0 of held and reoptimised is
        // generation 1.
        const double got[] = {rows[r].wage,    rows[r].interest_rate,  rows[r].tax_rate, rows[r].welfare,
                              rows[r].held[0], rows[r].reoptimised[0], rows[r].held[1],  rows[r].reoptimised[1]};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expected[i]) << "row " << r << " number " << i;
    }
    // Row 4 is the last of the four, since the header counts as row 0.
    EXPECT_EQ(row_of(summary_csv(rows), 4),
              (std::vector<std::string>{"b", "partial", "25", "26", "27", "28", "29", "30", "31", "32"}));

    // The baseline has no reform name, so its second field is expected empty. Its offset 0 gives
    // seed offset 40 + 0, and the offset 2 of the next economy gives 42.
    result.economies.push_back({0, "", EconomyKind::baseline, LoopEnd::settled, 7, {1.5, 0.25, 0.125}, 2.5, false});
    result.economies.push_back({2, "b", EconomyKind::partial, LoopEnd::iteration_cap, 1, {2.5, 0.5, 0.0625}, 3.5, true});
    const std::string economies = economies_csv(s, result);
    // The loop's end is compared through loop_end_name, so rewording that text does not break this
    // test.
    EXPECT_EQ(row_of(economies, 1),
              (std::vector<std::string>{"40", "", "baseline", loop_end_name(LoopEnd::settled), "7", "1.5", "0.25",
                                        "0.125", "2.5", "no"}));
    EXPECT_EQ(row_of(economies, 2),
              (std::vector<std::string>{"42", "b", "partial", loop_end_name(LoopEnd::iteration_cap), "1", "2.5", "0.5",
                                        "0.0625", "3.5", "yes"}));
}

} // namespace
