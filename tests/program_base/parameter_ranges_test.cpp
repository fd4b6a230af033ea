// Every end of every parameter's valid range, read off the range's own text
// ("in (0, 1]", "> 0", "from 1 to 7", ...) and tried through the parameter file
// and through --set: the value at the end (valid where the end is closed), one
// representable step inside it (valid) and one outside it (refused), in the
// element's own type: the next float for a float parameter, the next double for
// a double, the next integer (or grid amount) for an integer; and the model's own
// check of a set with the element in it judges it alike. A float parameter
// is judged as the float it becomes: a double on the wrong side of an end that
// rounds onto it is judged as the end.
#include "program_base/parameter_file.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/parameter_table.h"
#include "program_base/shown_text.h"
#include "tests/support/test_files.h"

namespace {

// One end of a range: its value (+-infinity where the range has none, an open end)
// and whether the end itself is valid.
struct End {
    double at;
    bool closed;
    int inward; // +1 for a lower end, -1 for an upper one
};

struct RangeEnds {
    std::vector<End> ends;
    double grid_step = 0; // a grid amount: only multiples of it from the lower end
};

double number_in(const std::string& text) { return std::stod(text); }

// The ends as the range's text states them.
RangeEnds ends_stated(const std::string& text) {
    const double inf = std::numeric_limits<double>::infinity();
    RangeEnds r;
    if (text == "a finite number") {
        r.ends = {{-inf, false, +1}, {inf, false, -1}};
    } else if (text.rfind("> ", 0) == 0) {
        r.ends = {{number_in(text.substr(2)), false, +1}, {inf, false, -1}};
    } else if (text.rfind(">= ", 0) == 0) {
        r.ends = {{number_in(text.substr(3)), true, +1}, {inf, false, -1}};
    } else if (text.rfind("in ", 0) == 0) {
        // "in (a, b]": the brackets say which ends are closed.
        const std::size_t comma = text.find(", ");
        r.ends = {{number_in(text.substr(4, comma - 4)), text[3] == '[', +1},
                  {number_in(text.substr(comma + 2)), text.back() == ']', -1}};
    } else if (text.rfind("from ", 0) == 0) {
        const std::size_t to = text.find(" to ");
        r.ends = {{number_in(text.substr(5, to - 5)), true, +1}, {number_in(text.substr(to + 4)), true, -1}};
    } else if (text.rfind("a multiple of ", 0) == 0) {
        const std::size_t from = text.find(" from "), to = text.find(" to ");
        r.grid_step = number_in(text.substr(14, from - 14));
        r.ends = {{number_in(text.substr(from + 6, to - from - 6)), true, +1}, {number_in(text.substr(to + 4)), true, -1}};
    }
    return r;
}

// A value for the last element of a field and whether it must be accepted; the value
// is given as written (a double), and stored as the element's type makes of it.
struct Trial {
    std::string what;
    double written;
    bool valid;
};

double next_in_type(const ParameterField& f, double from, double towards) {
    if (f.type == ElementType::single)
        return std::nextafter(static_cast<float>(from), static_cast<float>(towards));
    return std::nextafter(from, towards);
}

std::vector<Trial> trials_at(const ParameterField& f, const End& end, double grid_step) {
    const double inf = std::numeric_limits<double>::infinity();
    const double inside = end.inward * inf, outside = -inside;
    const std::string side = end.inward > 0 ? "lower end" : "upper end";
    std::vector<Trial> trials;
    if (f.type == ElementType::integer) {
        const double step = grid_step > 0 ? grid_step : 1.0;
        trials.push_back({side, end.at, true});
        trials.push_back({side + ", a step inside", end.at + end.inward * step, true});
        trials.push_back({side + ", one outside", end.at - end.inward, false});
        if (grid_step > 0) {
            trials.push_back({side + ", a step outside", end.at - end.inward * step, false});
            trials.push_back({side + ", one inside (not a multiple)", end.at + end.inward, false});
        }
        return trials;
    }
    trials.push_back({side, end.at, end.closed});
    trials.push_back({side + ", a step inside", next_in_type(f, end.at, inside), true});
    if (std::isinf(end.at)) return trials; // nothing lies beyond infinity
    trials.push_back({side + ", a step outside", next_in_type(f, end.at, outside), false});
    if (f.type == ElementType::single) {
        // The double next to the end on its wrong side becomes the end's float.
        const double wrong_side = std::nextafter(end.at, end.closed ? outside : inside);
        trials.push_back({side + ", a double that rounds onto it", wrong_side, end.closed});
    }
    return trials;
}

// A TOML number that reads back to exactly this double (and so, through the
// reader's double, to the float it rounds to).
std::string toml_value(double value, ElementType type) {
    if (type == ElementType::integer) return std::to_string(static_cast<long long>(value));
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The field as one TOML value with its last element replaced by `last`.
std::string field_value(const ParameterField& f, const std::string& last) {
    const Parameters defaults;
    const auto element = [&](int i) { return i == f.elements() - 1 ? last : toml_value(f.element(defaults, i), f.type); };
    if (f.rows == 0) return last;
    const auto row = [&](int first, int count) {
        std::string text = "[";
        for (int j = 0; j < count; ++j) text += (j ? ", " : "") + element(first + j);
        return text + "]";
    };
    if (f.columns == 0) return row(0, f.rows);
    std::string text = "[";
    for (int r = 0; r < f.rows; ++r) text += (r ? ", " : "") + row(r * f.columns, f.columns);
    return text + "]";
}

// What the element holds once stored: the written double as a float for a float parameter.
double stored(const ParameterField& f, double written) {
    return f.type == ElementType::single ? static_cast<double>(static_cast<float>(written)) : written;
}

// The element as a message names it: the shortest form of its own type.
std::string shown(const ParameterField& f, double value) {
    char text[40];
    if (f.type == ElementType::integer) return std::to_string(static_cast<long long>(value));
    const std::to_chars_result end = f.type == ElementType::single
                                         ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                                         : std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// "element 7: ", "row 6, element 14: " or nothing: the last element's place.
std::string last_place(const ParameterField& f) {
    const int last = f.elements() - 1;
    if (f.columns != 0) return "row " + std::to_string(last / f.columns) + ", element " + std::to_string(last % f.columns) + ": ";
    if (f.rows != 0) return "element " + std::to_string(last) + ": ";
    return "";
}

struct Outcome {
    std::string problem;
    Parameters parameters;
};

Outcome through_file(const TempDir& dir, const ParameterField& f, const std::string& value) {
    const std::string path = dir.at("ends.toml");
    std::ofstream(path) << "[" << f.table << "]\n" << f.key << " = " << value << "\n";
    Outcome o;
    o.problem = apply_parameter_file(path, o.parameters);
    return o;
}

Outcome through_setting(const ParameterField& f, const std::string& value) {
    Outcome o;
    o.problem = apply_parameter_setting(f.name() + "=" + value, o.parameters);
    return o;
}

TEST(ParameterRanges, EveryEndOfEveryRangeAsItsTextStatesItThroughTheFileAndSet) {
    const TempDir dir;
    for (const ParameterField& f : parameter_fields()) {
        const std::string text = f.range.text();
        const RangeEnds range = ends_stated(text);
        ASSERT_EQ(range.ends.size(), 2u) << f.name() << ": a range text this test cannot read: " << text;
        for (const End& end : range.ends)
            for (const Trial& t : trials_at(f, end, range.grid_step)) {
                const std::string value = toml_value(t.written, f.type);
                SCOPED_TRACE(f.name() + " " + text + ", " + t.what + ": " + value);
                const std::string setting = f.name() + "=" + field_value(f, value);
                Parameters expected;
                if (t.valid) f.set_element(expected, f.elements() - 1, stored(f, t.written));
                const std::string refusal =
                    last_place(f) + "must be " + text + ", not " + shown(f, stored(f, t.written));
                const Outcome file = through_file(dir, f, field_value(f, value));
                const Outcome set = through_setting(f, field_value(f, value));
                EXPECT_EQ(file.problem, t.valid ? "" : dir.at("ends.toml") + ":2: " + f.name() + ": " + refusal);
                EXPECT_EQ(set.problem, t.valid ? "" : "--set " + shown_text(setting) + ": " + refusal);
                // Accepted: the element holds the value, the rest their defaults; refused: nothing changed.
                EXPECT_TRUE(same_parameters(file.parameters, expected));
                EXPECT_TRUE(same_parameters(set.parameters, expected));
                // The model's own check, of the element set directly, judges it alike.
                Parameters direct;
                f.set_element(direct, f.elements() - 1, stored(f, t.written));
                EXPECT_EQ(parameters_problem(direct), t.valid ? "" : f.name() + ": " + refusal);
                if (t.valid) {
                    EXPECT_NO_THROW(build_model(direct));
                } else {
                    EXPECT_THROW(build_model(direct), std::invalid_argument);
                }
            }
    }
}

} // namespace
