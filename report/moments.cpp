#include "report/moments.h"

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

template <std::size_t N>
void write_fields(std::ostream& out, const std::array<double, N>& values) {
    for (double value : values) write_field(out, value);
}

} // namespace

void write_moment_report(std::ostream& out, const Population& gen1, const Population& gen2,
                         const std::vector<double>& initial_values) {
    out << MOMENT_HEADER << std::endl;
    write_fields(out, education_shares(gen1));
    write_fields(out, career_shares(gen1));
    write_fields(out, income_by_education(gen1));
    write_fields(out, income_by_career(gen1));
    write_fields(out, career_transitions(gen1));
    write_fields(out, first_business_ages(gen1));
    write_fields(out, business_durations(gen1));
    // The slope is a single-precision result and goes through the float inserter.
    const float slope = intergenerational_slope(gen1, gen2);
    write_field(out, slope);
    write_field(out, welfare(initial_values));
    out << income_gini(gen1) << std::endl;
}
