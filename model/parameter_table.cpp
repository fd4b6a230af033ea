/*
 * Reads, writes, checks and compares model parameters through one list of field rows, so the loops
 * here need no knowledge of individual members. Each row reaches its elements through the accessor
 * that matches its type, and values pass through double for range checks and comparisons. Text is
 * made from the element's own type instead. Validation runs from the whole set to a field to an
 * element, and an empty string means no problem at each level.
 */
#include "model/parameter_table.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A float keeps its own overload because the shortest digits depend on the type: 0.1f gives "0.1",
// but widened to double first it would give "0.10000000149011612".
std::string shortest(float value) {
    char text[32];
    // to_chars writes no terminating null, so the returned end pointer bounds the string; 32
    // characters hold the shortest form of either type.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}
std::string shortest(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

} // namespace

std::string ValidRange::text() const {
    switch (kind) {
    case finite: return "a finite number";
    case positive: return "> 0";
    case non_negative: return ">= 0";
    case open_unit: return "in (0, 1)";
    case discount: return "in (0, 1]";
    case unit: return "in [0, 1]";
    case below_one: return "in [0, 1)";
    case correlation: return "in [-1, 1]";
    case percentage: return "in [0, 100]";
    case whole_numbers: return "from " + std::to_string(low) + " to " + std::to_string(high);
    case grid_amount: return "a multiple of 10000 from -60000 to 600000";
    }
    return "";
}

bool ValidRange::holds(double v) const {
    // Comparisons alone would let positive infinity through the ranges with no upper bound.
    if (!std::isfinite(v)) return false;
    switch (kind) {
    case finite: return true;
    case positive: return v > 0.0;
    case non_negative: return v >= 0.0;
    case open_unit: return v > 0.0 && v < 1.0;
    case discount: return v > 0.0 && v <= 1.0;
    case unit: return v >= 0.0 && v <= 1.0;
    case below_one: return v >= 0.0 && v < 1.0;
    case correlation: return v >= -1.0 && v <= 1.0;
    case percentage: return v >= 0.0 && v <= 100.0;
    case whole_numbers: return v >= static_cast<double>(low) && v <= static_cast<double>(high);
    case grid_amount:
        // The remainder is taken from the lower bound, so grid points count from CAP_MIN. With the
        // bounds text() gives, 25000 lies 85000 above it, leaves 5000 and is refused.
        return v >= CAP_MIN && v <= CAP_MAX && std::fmod(v - CAP_MIN, CAP_STEP) == 0.0;
    }
    return false;
}

double ParameterField::element(const Parameters& p, int i) const {
    Parameters& q = const_cast<Parameters&>(p); // the accessors only point into it
    if (type == ElementType::single) return static_cast<double>(*single_at(q, i));
    if (type == ElementType::double_precision) return *double_at(q, i);
    return static_cast<double>(*integer_at(q, i));
}

void ParameterField::set_element(Parameters& p, int i, double value) const {
    if (type == ElementType::single) *single_at(p, i) = static_cast<float>(value);
    else if (type == ElementType::double_precision) *double_at(p, i) = value;
    else *integer_at(p, i) = static_cast<int>(value);
}

bool ParameterField::written(const Parameters& p) const {
    if (written_at_default) return true;
    static const Parameters defaults{};
    // One differing element is enough for the whole field to count as written. Bits are compared,
    // so -0.0 differs from a default of 0.0.
    for (int i = 0; i < elements(); ++i) {
        const double value = element(p, i), preset = element(defaults, i);
        if (std::memcmp(&value, &preset, sizeof value) != 0) return true;
    }
    return false;
}

std::string ParameterField::element_text(const Parameters& p, int i) const {
    Parameters& q = const_cast<Parameters&>(p);
    if (type == ElementType::single) return shortest(*single_at(q, i));
    if (type == ElementType::double_precision) return shortest(*double_at(q, i));
    return std::to_string(*integer_at(q, i));
}

const std::vector<ParameterField>& parameter_fields() {
    // Built on the first call and kept until the program ends, so pointers from find_parameter
    // stay valid.
    static const std::vector<ParameterField> fields = parameter_rows();
    return fields;
}

const ParameterField* find_parameter(const std::string& name) {
    for (const ParameterField& f : parameter_fields())
        if (f.name() == name) return &f;
    return nullptr;
}

std::vector<std::string> parameter_tables() {
    std::vector<std::string> tables;
    for (const ParameterField& f : parameter_fields())
        if (tables.empty() || tables.back() != f.table) tables.push_back(f.table);
    return tables;
}

std::string element_place(const ParameterField& field, int i) {
    // Columns are tested first because an array of arrays has rows too. With 15 columns, i = 34
    // gives row 2, element 4.
    if (field.columns != 0)
        return "row " + std::to_string(i / field.columns) + ", element " + std::to_string(i % field.columns) + ": ";
    if (field.rows != 0) return "element " + std::to_string(i) + ": ";
    return "";
}

std::string element_problem(const ParameterField& field, const Parameters& p, int i) {
    if (field.range.holds(field.element(p, i))) return "";
    return element_place(field, i) + "must be " + field.range.text() + ", not " + field.element_text(p, i);
}

std::string range_problem(const ParameterField& field, const Parameters& p) {
    for (int i = 0; i < field.elements(); ++i) {
        const std::string problem = element_problem(field, p, i);
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string parameters_problem(const Parameters& p) {
    // Row order decides which problem is reported when several fields have one.
    for (const ParameterField& f : parameter_fields()) {
        const std::string problem = range_problem(f, p);
        if (!problem.empty()) return f.name() + ": " + problem;
    }
    return "";
}

bool same_parameters(const Parameters& a, const Parameters& b) {
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i) {
            const double x = f.element(a, i), y = f.element(b, i);
            // Unlike ==, a bit comparison tells 0.0 from -0.0 and lets a NaN match an identical
            // NaN.
            if (std::memcmp(&x, &y, sizeof x) != 0) return false;
        }
    return true;
}
