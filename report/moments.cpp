/*
 * Gathers the results of the rule functions into one Moments record and lays that record out
 * twice, as text for the report and as a flat array. compute_moments fills the record, while
 * write_moment_lines and moment_values only read it. Both readers walk the groups in the same
 * order, so the first number of the text line is element 0 of the array, and a change of order has
 * to be made in both.
 */
#include "report/moments.h"

#include <algorithm>

#include "report/moment_rules.h"

namespace {

const char* const MOMENT_HEADER =
    "education choice, career choice, income by edu, income by career, career transition, "
    "age of starting business, duration of business, intergenerational income correlation, "
    "welfare, income gini";

// Writes through the stream's own inserters so the caller's formatting stays in charge.
template <typename Value>
void write_field(std::ostream& out, Value value) {
    out << value << ", ";
}

// The separator after the last element joins this group to the next field, so a group written this
// way can't close the line.
template <std::size_t N>
void write_fields(std::ostream& out, const std::array<double, N>& values) {
    for (double value : values) write_field(out, value);
}

// Returns the position just past the copied group, which is where the next group starts: after the
// three education shares it points at element 3.
template <std::size_t N>
double* copy_group(const std::array<double, N>& group, double* to) {
    return std::copy(group.begin(), group.end(), to);
}

} // namespace

Moments compute_moments(const Population& gen1, const Population& gen2, const std::vector<double>& initial_values,
                        double welfare_shift) {
    Moments m;
    m.education_shares = education_shares(gen1);
    m.career_shares = career_shares(gen1);
    m.income_by_education = income_by_education(gen1);
    m.income_by_career = income_by_career(gen1);
    m.career_transitions = career_transitions(gen1);
    m.first_business_ages = first_business_ages(gen1);
    m.business_durations = business_durations(gen1);
    m.intergenerational_slope = intergenerational_slope(gen1, gen2);
    m.welfare = welfare(initial_values, welfare_shift);
    m.income_gini = income_gini(gen1);
    return m;
}

void write_moment_lines(std::ostream& out, const Moments& m) {
    out << MOMENT_HEADER << std::endl;
    write_fields(out, m.education_shares);
    write_fields(out, m.career_shares);
    write_fields(out, m.income_by_education);
    write_fields(out, m.income_by_career);
    write_fields(out, m.career_transitions);
    write_fields(out, m.first_business_ages);
    write_fields(out, m.business_durations);
    // The slope is a single-precision result and goes through the float inserter.
    write_field(out, m.intergenerational_slope);
    write_field(out, m.welfare);
    // Written without write_field, so the line ends in a newline and not in a separator.
    out << m.income_gini << std::endl;
}

std::array<double, MOMENT_COUNT> moment_values(const Moments& m) {
    std::array<double, MOMENT_COUNT> values{};
    // The groups fill 3+3+3+3+9+2+2 = 25 elements, which leaves indices 25, 26 and 27 for the
    // three single values.
    double* at = values.data();
    at = copy_group(m.education_shares, at);
    at = copy_group(m.career_shares, at);
    at = copy_group(m.income_by_education, at);
    at = copy_group(m.income_by_career, at);
    at = copy_group(m.career_transitions, at);
    at = copy_group(m.first_business_ages, at);
    at = copy_group(m.business_durations, at);
    *at++ = static_cast<double>(m.intergenerational_slope);
    *at++ = m.welfare;
    *at = m.income_gini;
    return values;
}
