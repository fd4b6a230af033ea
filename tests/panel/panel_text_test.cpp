// A panel line and a profiles line of rows whose every field holds a number of its
// own, read back by the header's column names.
#include "panel/panel_text.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/shape.h"

namespace {

// Splits at each comma and keeps empty fields, so an absent value still takes its place in the
// count. No quoting is understood: a comma inside a field would split it in two.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // getline gives no field after a final comma: "1,2," would yield two fields, not three. The
    // empty last field is added here so that the count still matches the header's.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

// The line's fields by the header's names (the line without its newline).
std::map<std::string, std::string> by_name(const char* header, std::string line) {
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    const std::vector<std::string> names = fields_of(header), fields = fields_of(line);
    // A wrong count is reported but does not stop the function, which has to return a map. The
    // loop below therefore ends at the shorter of the two lists.
    EXPECT_EQ(fields.size(), names.size()) << line;
    std::map<std::string, std::string> named;
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) named[names[i]] = fields[i];
    return named;
}

// Each field is planted with its column's position in the header, counted from 0, so a swapped,
// missing or doubled column shows as a wrong number. A new column shifts the numbers of those
// after it.
TEST(PanelText, EachPanelColumnHoldsItsField) {
    PanelRow r{};
    r.generation = 2;
    r.person = 3;
    r.parent = 4;
    r.period = 5;
    r.age = 6;
    r.education = 7;
    r.ability_index[0] = 8, r.ability_index[1] = 9, r.ability_index[2] = 10;
    r.ability[0] = 11.5, r.ability[1] = 12.5, r.ability[2] = 13.5;
    r.ability_draw[0] = 14.5, r.ability_draw[1] = 15.5, r.ability_draw[2] = 16.5;
    r.family_capital_index = 17;
    r.family_capital = 18.5;
    r.taste_college_index = 19, r.taste_elite_index = 20;
    r.career = 21, r.career_at_transfer = 22, r.business_in = 23, r.business_out = 24;
    r.capital_index = 25, r.capital = 26.5, r.next_capital_index = 27, r.next_capital = 28.5;
    r.business_capital = 29.5;
    r.shock_index = 30, r.shock = 31.5;
    r.taste_non_incorp_index = 32, r.taste_incorp_index = 33;
    r.income = 34.5, r.consumption = 35.5;
    r.transfer_given_index = 36, r.transfer_given = 37.5;
    r.transfer_received_index = 38, r.transfer_received = 39.5;
    r.initial_value = 40.5;
    std::string line;
    append_panel_line(line, "0,1", r);
    std::map<std::string, std::string> named = by_name(PANEL_HEADER, line);
    const std::vector<std::string> names = fields_of(PANEL_HEADER);
    // Two label columns, then the 39 planted ones from generation (2) to initial_value (40.5).
    ASSERT_EQ(names.size(), 41u);
    EXPECT_EQ(named["run_id"], "0");
    EXPECT_EQ(named["run"], "1");
    // The columns after the label hold 2, 3, ... 40 in the header's order, the reals with a half.
    for (std::size_t i = 2; i < names.size(); ++i) {
        // Either form passes for each column: position 5 is met by period's "5", position 11 by
        // the "11.5" of the first ability.
        const std::string whole = std::to_string(i);
        EXPECT_TRUE(named[names[i]] == whole || named[names[i]] == whole + ".5") << names[i] << " is " << named[names[i]];
    }
    // What a row does not have is an empty field.
    r.next_capital.reset();
    r.transfer_given.reset();
    line.clear();
    append_panel_line(line, "0,1", r);
    named = by_name(PANEL_HEADER, line);
    EXPECT_EQ(named["next_capital"], "");
    EXPECT_EQ(named["transfer_given"], "");
    // The transfer columns end with 37.5, 38 and 39.5. With the first of them emptied, 39.5 is
    // found under its name only if the empty field kept its comma.
    EXPECT_EQ(named["transfer_received"], "39.5");
}

TEST(PanelText, EachProfilesColumnHoldsItsField) {
    ProfileRow r{};
    r.generation = 2;
    r.period = 3;
    r.count = 5;
    double next = 6;
    // The numbering goes on from count's 5: the capital mean gets 6, its first percentile 7, and
    // so on through income and consumption. The header must therefore list each mean before its
    // percentiles.
    for (Distribution* d : {&r.capital, &r.income, &r.consumption}) {
        d->mean = next++;
        for (double& p : d->percentile) p = next++;
    }
    // This list has to follow the header's column order, since each entry takes the next number.
    for (double* share : {&r.share_school, &r.share_worker, &r.share_pension, &r.share_non_incorp, &r.share_incorp,
                          &r.share_no_college, &r.share_college, &r.share_elite, &r.wealth_gini,
                          &r.wealth_top1_share, &r.wealth_top10_share})
        *share = next++;
    std::string line;
    append_profile_line(line, "0,1", r);
    std::map<std::string, std::string> named = by_name(PROFILES_HEADER, line);
    const std::vector<std::string> names = fields_of(PROFILES_HEADER);
    EXPECT_EQ(named["generation"], "2");
    EXPECT_EQ(named["period"], "3");
    // The age is not planted. It is expected to follow from the period, so column 4 is left out of
    // the numbering.
    EXPECT_EQ(named["age"], std::to_string(printed_age(3)));
    EXPECT_EQ(named["count"], "5");
    for (std::size_t i = 6; i < names.size(); ++i) EXPECT_EQ(named[names[i]], std::to_string(i)) << names[i];
    // All the ages of a generation: no period, no age, the rest in place.
    r.period = NOT_APPLICABLE;
    line.clear();
    append_profile_line(line, "0,1", r);
    named = by_name(PROFILES_HEADER, line);
    EXPECT_EQ(named["period"], "");
    EXPECT_EQ(named["age"], "");
    EXPECT_EQ(named["count"], "5");
    // The last column holds its own position. Had the empty period or age lost its comma, this
    // value would have moved to an earlier name.
    EXPECT_EQ(named["wealth_top10_share"], std::to_string(names.size() - 1));
}

} // namespace
