/*
 * Checks the statistics drawn from simulated populations, and the two-line text report made of
 * them, against values worked out by hand. Tests start from a uniform population of NO_COLLEGE
 * workers without income and overwrite a few records, so each expected share or mean follows from
 * simple counts. Some call one moment function directly; the report tests go through
 * compute_moments and write_moment_lines and then split the text into fields. Incomes placed just
 * outside a function's period window are large, so reading one would visibly shift the result. No
 * population is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/storage.h"
#include "report/moment_rules.h"
#include "report/moments.h"

#include "tests/support/default_model.h"

namespace {

// NaN compares unequal even to itself, so expectations holding this value must go through
// expect_same, not EXPECT_EQ.
const double NONE = std::numeric_limits<double>::quiet_NaN(); // an empty group

// Each first-generation person's schooling value at its initial state, all zero.
const std::vector<double> ZERO_INITIAL_VALUES(DEFAULT_PEOPLE, 0.0);

// Default stream formatting gives six significant digits, the same precision the report is checked
// to use, so the texts can be compared directly.
std::string text_of(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string text_of_float(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Treats two NaNs as equal whatever their sign; other values must match exactly, without a
// tolerance.
void expect_same(double actual, double expected, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    else
        EXPECT_EQ(actual, expected) << what;
}

// Career per period for t = 0..7; every other period of the person stays WORKER.
void set_careers(PersonRecord& person, const std::vector<std::pair<int, int>>& period_careers) {
    // Periods index the career array unchecked, and a later entry for the same period replaces an
    // earlier one.
    for (const auto& [t, career] : period_careers) person.career[t] = career;
}

// Everybody alive in periods 9..15 and dead in 16, as the compiled-in survival gives.
void apply_survival(Population& population) {
    // A career of -1 marks the person as dead in that period, which keeps the period's income out
    // of the Gini sample.
    for (PersonRecord& person : population) person.career[16] = -1;
}

struct ReportText {
    std::string header;
    std::string moment_line; // without its line end
    std::string rest;        // anything after the moment line's line end
};

ReportText write_report(const Population& gen1, const Population& gen2, const std::vector<double>& initial_values) {
    std::ostringstream out;
    write_moment_lines(out, compute_moments(gen1, gen2, initial_values, 10.133));
    const std::string text = out.str();
    const std::size_t first_end = text.find('\n');
    // If a line end is missing, npos + 1 wraps to 0 and `rest` becomes the whole text, so a check
    // that `rest` is empty also catches a truncated report.
    const std::size_t second_end = text.find('\n', first_end + 1);
    return {text.substr(0, first_end), text.substr(first_end + 1, second_end - first_end - 1),
            text.substr(second_end + 1)};
}

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Steps over both characters of the separator: in "1, 0" the comma is at 1 and the next field
    // starts at 3. The text after the last separator is added below, so a line without separators
    // gives one field and a trailing separator gives an empty last field.
    for (std::size_t comma; (comma = line.find(", ", start)) != std::string::npos; start = comma + 2)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::size_t count_separators(const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 2)) ++count;
    return count;
}

// Streams may print a NaN's sign bit, and whether 0/0 sets it depends on the platform, so both
// spellings count.
bool is_nan_text(const std::string& field) { return field == "nan" || field == "-nan"; }

// --- the report lines ---

TEST(MomentReport, EmptyGroupsKeepTheLineAtTwentyEightFields) {
    // Everyone a NO_COLLEGE worker with no income, except that one income of +1
    // and one of -1 make the Gini total zero while its weighted sum is not.
    Population gen1 = make_population(DEFAULT_PEOPLE);
    // Both incomes lie in period 1, so they cancel in the NO_COLLEGE and WORKER means, which still
    // print as 0. They also lie outside periods 2..5, so the slope's regressor keeps zero spread.
    gen1[0].income[1] = 1.0;
    gen1[1].income[1] = -1.0;
    const Population gen2 = make_population(DEFAULT_PEOPLE);

    std::ostringstream out;
    std::streambuf* const console = std::cout.rdbuf();
    std::ostringstream console_capture;
    // Anything the writer sends to std::cout lands in the capture buffer. The real buffer is put
    // back before the first check, so that failure messages reach the console.
    std::cout.rdbuf(console_capture.rdbuf());
    write_moment_lines(out, compute_moments(gen1, gen2, ZERO_INITIAL_VALUES, 10.133));
    std::cout.rdbuf(console);

    EXPECT_EQ(console_capture.str(), "") << "progress lines belong to the run driver";
    // The caller's stream must come back with its formatting untouched: default precision and the
    // flags of a fresh stream.
    EXPECT_EQ(out.precision(), 6);
    EXPECT_EQ(out.flags(), std::ostringstream().flags());

    const std::string text = out.str();
    const std::size_t header_end = text.find('\n');
    ASSERT_NE(header_end, std::string::npos);
    EXPECT_EQ(text.substr(0, header_end),
              "education choice, career choice, income by edu, income by career, career transition, "
              "age of starting business, duration of business, intergenerational income correlation, "
              "welfare, income gini");
    const std::string line = text.substr(header_end + 1);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "exactly two lines";
    const std::string values = line.substr(0, line.size() - 1);
    EXPECT_EQ(count_separators(values), 27u);
    EXPECT_NE(values.substr(values.size() - 2), ", ");

    // Ten headings cover 28 values: four groups of 3, nine transitions, two pairs, and three
    // single values, 12 + 9 + 4 + 3. The slope therefore sits at index 25.
    const std::vector<std::string> expected = {
        "1", "0", "0",            // education shares
        "1", "0", "0",            // career shares
        "0", "nan", "nan",        // income by edu: nobody went to college
        "0", "nan", "nan",        // income by career: no business in periods 1..7
        "1", "0", "0",            // transitions from WORKER
        "nan", "nan", "nan",      // from NON_INCORP
        "nan", "nan", "nan",      // from INCORP
        "nan", "nan",             // age of starting a business
        "nan", "nan",             // duration of business
        "nan",                    // slope with no spread in the regressor
        "-10.133",                // welfare
        "inf"};                   // Gini with a zero total
    const std::vector<std::string> fields = split_fields(values);
    // Has to stop the test on a mismatch, because the loop below indexes `expected` by the number
    // of fields found.
    ASSERT_EQ(fields.size(), 28u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (expected[i] == "nan")
            EXPECT_TRUE(is_nan_text(fields[i])) << "value " << i + 1 << ": " << fields[i];
        else
            EXPECT_EQ(fields[i], expected[i]) << "value " << i + 1;
    }
}

TEST(MomentReport, SlopeIsPrintedAsTheSinglePrecisionResult) {
    // One parent-child pair with income, everyone else at log income 0: the slope
    // is ln(33/4) / ln(7/4), where rounding to single precision changes the sixth digit.
    Population gen1 = make_population(DEFAULT_PEOPLE);
    Population gen2 = make_population(DEFAULT_PEOPLE);
    gen2[0].income[2] = 7.0;
    gen1[0].income[2] = 33.0;

    // The incomes are averaged over four periods, hence the division by 4. All other pairs add
    // zero to the sums, so the sum of products is x * y and the sum of squares x * x; the factor n
    // - 1 then cancels and leaves y / x.
    const double x = std::log(7.0 / 4.0), y = std::log(33.0 / 4.0), n = DEFAULT_PEOPLE;
    const double double_slope = (n * (x * y) - x * y) / (n * (x * x) - x * x);
    const float slope = intergenerational_slope(gen1, gen2);
    // Without a visible difference between the two texts, the field check below could not tell a
    // float result from a double one.
    ASSERT_NE(text_of_float(slope), text_of(double_slope)) << "fixture no longer separates float from double";

    const ReportText report = write_report(gen1, gen2, ZERO_INITIAL_VALUES);
    const std::vector<std::string> fields = split_fields(report.moment_line);
    ASSERT_EQ(fields.size(), 28u);
    EXPECT_EQ(fields[25], text_of_float(slope));
    EXPECT_EQ(report.rest, "");
}

// --- shares, incomes and transitions ---

// Person 0 runs W N N I I W W in periods 1..7 (with incomes), person 1 is an
// INCORP owner outside the window (periods 0 and 8), everyone else a worker.
Population career_fixture() {
    // 6000 people over 7 periods make 42000 person-periods. Person 0 spends two in each business
    // career, leaving 41996 for workers.
    Population gen1 = make_population(DEFAULT_PEOPLE);
    set_careers(gen1[0], {{2, NON_INCORP}, {3, NON_INCORP}, {4, INCORP}, {5, INCORP}});
    gen1[0].income[1] = 41996.0; // makes the worker mean exactly 1
    gen1[0].income[2] = 100.0;
    gen1[0].income[3] = 300.0;
    gen1[0].income[4] = -50000.0;
    gen1[0].income[5] = 10000.0;
    // Counting either period would raise the INCORP share above 2 / 42000, and the million in
    // income would swamp the INCORP mean.
    set_careers(gen1[1], {{0, INCORP}, {8, INCORP}});
    gen1[1].income[0] = 1.0e6;
    gen1[1].income[8] = 1.0e6;
    return gen1;
}

TEST(MomentRules, CareerSharesAndIncomesCountOnlyPeriodsOneToSeven) {
    const Population gen1 = career_fixture();
    const std::array<double, 3> shares = career_shares(gen1);
    EXPECT_EQ(shares[WORKER], 41996.0 / 42000.0);
    EXPECT_EQ(shares[NON_INCORP], 2.0 / 42000.0);
    EXPECT_EQ(shares[INCORP], 2.0 / 42000.0);
    EXPECT_NEAR(shares[0] + shares[1] + shares[2], 1.0, 1e-15);

    const std::array<double, 3> incomes = income_by_career(gen1);
    EXPECT_EQ(incomes[WORKER], 1.0);
    // (100 + 300) / 2 for NON_INCORP and (-50000 + 10000) / 2 for INCORP: losses enter the mean
    // with their sign.
    EXPECT_EQ(incomes[NON_INCORP], 200.0);
    EXPECT_EQ(incomes[INCORP], -20000.0);
}

TEST(MomentRules, TransitionRowsAreSharesOfTheFromCareer) {
    const std::array<double, 9> t = career_transitions(career_fixture());
    // From WORKER: 5999 people with six W->W moves, person 0 with one W->W and one W->N.
    EXPECT_EQ(t[0], 35995.0 / 35996.0);
    // Seven periods give six moves per person, so the row total is 5999 * 6 + 2 = 35996. Person
    // 1's business periods 0 and 8 add no move, since the moves 0 to 1 and 7 to 8 are not counted.
    EXPECT_EQ(t[1], 1.0 / 35996.0);
    EXPECT_EQ(t[2], 0.0);
    const std::vector<double> from_business = {0.0, 0.5, 0.5, 0.5, 0.0, 0.5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t[3 + i], from_business[i]) << "transition " << 3 + i;
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(t[3 * row] + t[3 * row + 1] + t[3 * row + 2], 1.0, 1e-15);
}

TEST(MomentRules, EducationSharesAndMeanIncomePerPersonPeriod) {
    Population gen1 = make_population(DEFAULT_PEOPLE);
    gen1[0].edu = ELITE;
    // This person earns nothing inside the window but still counts in the divisor: 28 / 2 / 7
    // gives the ELITE mean of 2.
    gen1[1].edu = ELITE;
    gen1[2].edu = COLLEGE;
    for (int t = 1; t <= 7; ++t) gen1[0].income[t] = 4.0; // ELITE total 28 over 2 people and 7 periods
    gen1[0].income[0] = 1.0e6;                               // outside the window
    gen1[1].income[8] = 1.0e6;
    gen1[2].income[3] = -70.0;
    gen1[3].income[1] = 42000.0;

    const std::array<double, 3> shares = education_shares(gen1);
    EXPECT_EQ(shares[NO_COLLEGE], 5997 / 6000.0);
    EXPECT_EQ(shares[COLLEGE], 1 / 6000.0);
    EXPECT_EQ(shares[ELITE], 2 / 6000.0);

    const std::array<double, 3> incomes = income_by_education(gen1);
    // Divides by people first and by periods second; another order could round differently and
    // break the exact comparison.
    EXPECT_EQ(incomes[NO_COLLEGE], (42000.0 / 5997) / 7.0);
    EXPECT_EQ(incomes[COLLEGE], -10.0);
    EXPECT_EQ(incomes[ELITE], 2.0);
}

// --- first business and business spells ---

struct BusinessCase {
    const char* name;
    std::vector<std::pair<int, int>> careers;
    // Expected results for person 0, the one person with a business in each case; NONE where no
    // business start or no closed spell exists.
    double unincorporated_age, incorporated_age;
    double unincorporated_years, incorporated_years;
};

TEST(MomentRules, FirstBusinessAgesAndSpellLengths) {
    // Period t stands for age 20 + 5t, so a start in period 2 is age 30, and each period of a
    // spell counts 5 years. Unlike the career shares, period 0 counts here. In the two-spell case,
    // periods 0..1 give 10 years and period 3 gives 5, a mean of 7.5. A spell still running in
    // period 7 is closed there, but one that starts in 7 yields no duration.
    const std::vector<BusinessCase> cases = {
        {"NON_INCORP in 2..4", {{2, NON_INCORP}, {3, NON_INCORP}, {4, NON_INCORP}}, 30, NONE, 15, NONE},
        {"NON_INCORP in 5..7 closes at 7", {{5, NON_INCORP}, {6, NON_INCORP}, {7, NON_INCORP}}, 45, NONE, 15, NONE},
        {"NON_INCORP only in 7 never closes", {{7, NON_INCORP}}, 55, NONE, NONE, NONE},
        {"NON_INCORP 3 then INCORP 4..5 opens the incorporated spell late",
         {{3, NON_INCORP}, {4, INCORP}, {5, INCORP}}, 35, 40, 5, 5},
        {"first INCORP counts once, every spell counts",
         {{0, INCORP}, {1, INCORP}, {3, INCORP}}, NONE, 20, NONE, 7.5},
        {"a business in period 8 is outside the window", {{8, INCORP}}, NONE, NONE, NONE, NONE},
    };
    for (const BusinessCase& c : cases) {
        // Built anew for each case, so careers set by an earlier case cannot carry over.
        Population gen1 = make_population(DEFAULT_PEOPLE);
        set_careers(gen1[0], c.careers);
        const std::array<double, 2> ages = first_business_ages(gen1);
        const std::array<double, 2> years = business_durations(gen1);
        expect_same(ages[0], c.unincorporated_age, std::string(c.name) + ": age NON_INCORP");
        expect_same(ages[1], c.incorporated_age, std::string(c.name) + ": age INCORP");
        expect_same(years[0], c.unincorporated_years, std::string(c.name) + ": years NON_INCORP");
        expect_same(years[1], c.incorporated_years, std::string(c.name) + ": years INCORP");
    }
}

// --- intergenerational slope ---

TEST(MomentRules, LogMeanIncomeOfPeriodsTwoToFive) {
    struct Case {
        std::vector<double> incomes_2_to_5;
        double expected;
    };
    // Losses count in the mean: 10 - 2 over four periods is 2. A zero or negative mean has no
    // usable logarithm and gives 0 instead.
    const std::vector<Case> cases = {
        {{4, 4, 4, 4}, std::log(4.0)},
        {{10, -2, 0, 0}, std::log(2.0)},
        {{0, 0, 0, 0}, 0.0},
        {{-1, 0, 0, 0}, 0.0},
        {{5, -5, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        PersonRecord person{};
        person.income[1] = 1.0e6; // outside the window
        person.income[6] = 1.0e6;
        for (int t = 2; t <= 5; ++t) person.income[t] = c.incomes_2_to_5[t - 2];
        EXPECT_EQ(log_mean_income(person), c.expected) << "first income " << c.incomes_2_to_5[0];
    }
}

TEST(MomentRules, SlopeRegressesParentOnChild) {
    // Parent log income twice the child's: the slope is 2, not 1/2.
    Population gen1 = make_population(DEFAULT_PEOPLE);
    Population gen2 = make_population(DEFAULT_PEOPLE);
    for (int i = 0; i < DEFAULT_PEOPLE; ++i) {
        // Incomes run from 1 to 10 to give the regressor spread. They are constant over the
        // window, so the mean equals the income, and squaring it doubles the logarithm.
        const double child = 1.0 + i % 10;
        for (int t = 2; t <= 5; ++t) {
            gen2[i].income[t] = child;
            gen1[i].income[t] = child * child;
        }
    }
    EXPECT_NEAR(intergenerational_slope(gen1, gen2), 2.0f, 1e-5f);
}

// --- welfare ---

TEST(MomentRules, WelfareIsTheShiftedMeanInitialValue) {
    std::vector<double> initial_values(DEFAULT_PEOPLE, 10.0);
    // One outlier moves the mean from 10 to 11, so a result taken from a typical element would not
    // pass.
    initial_values[0] = 6010.0;
    // (5999 * 10 + 6010) / 6000 = 11
    EXPECT_EQ(welfare(initial_values, 10.133), 11.0 - 10.133);
}

// --- Gini coefficient ---

TEST(MomentRules, GiniOfSmallSamples) {
    struct Case {
        const char* name;
        std::vector<double> incomes;
        double expected;
    };
    // With incomes sorted, a single holder among n gives (n - 1) / n, here 3/4. For 1, 2, 3, 4 the
    // rank-weighted sum is 30, and 2 * 30 / (4 * 10) - 5/4 = 0.25.
    const std::vector<Case> cases = {
        {"equal incomes", {5, 5, 5, 5}, 0.0},
        {"one holder", {0, 7, 0, 0}, 0.75},
        {"1, 2, 3, 4 unsorted", {4, 1, 3, 2}, 0.25},
    };
    for (const Case& c : cases) {
        // The sample carries its total beside the incomes, so it has to be summed here to match
        // them.
        double total = 0.0;
        for (double income : c.incomes) total += income;
        EXPECT_EQ(gini_coefficient({c.incomes, total}), c.expected) << c.name;
    }
}

TEST(MomentRules, GiniSampleTakesWorkingPeriodsThenLivingRetirees) {
    Population gen1 = make_population(DEFAULT_PEOPLE);
    apply_survival(gen1);
    for (PersonRecord& person : gen1) person.income[16] = 1.0e9; // dead in 16: never read
    gen1[1].income[8] = 3.0;
    gen1[0].income[9] = 2.0;

    const GiniSample sample = gini_sample(gen1);
    // 6000 * 9 entries for periods 0..8 plus 6000 * 7 for periods 9..15. The capacity check below
    // requires storage of exactly that size, without spare room from growth.
    ASSERT_EQ(sample.incomes.size(), 96000u);
    EXPECT_EQ(sample.incomes.capacity(), 96000u);
    // The working block is laid out person by person, nine entries each, so person 1's period 8 is
    // at 17. Retirees follow from 54000, beginning with person 0 in period 9.
    EXPECT_EQ(sample.incomes[1 * 9 + 8], 3.0);
    EXPECT_EQ(sample.incomes[6000 * 9], 2.0);
    // Just the 3 and the 2; a single income read from period 16 would add a billion.
    EXPECT_EQ(sample.total, 5.0);
}

TEST(MomentRules, GiniOfAPopulation) {
    Population equal = make_population(DEFAULT_PEOPLE);
    apply_survival(equal);
    for (PersonRecord& person : equal)
        for (int t = 0; t < AGE; ++t) person.income[t] = t < 16 ? 1000.0 : 1.0e9;
    EXPECT_EQ(income_gini(equal), 0.0);

    Population one_holder = make_population(DEFAULT_PEOPLE);
    apply_survival(one_holder);
    // Period 12 belongs to the retirees' part of the sample. One holder among 96000 entries gives
    // (n - 1) / n.
    one_holder[5].income[12] = 1.0;
    EXPECT_EQ(income_gini(one_holder), 95999.0 / 96000.0);
}

} // namespace
