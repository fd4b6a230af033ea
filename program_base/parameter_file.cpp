/*
 * Turns TOML text into parameter values and parameter values back into TOML text, with the field
 * table deciding names, types, shapes and ranges. Reading parses the text, lets take_field and
 * take_element store and check each value in a copy, and replaces the caller's parameters only
 * when no problem was found. Writing goes through field_toml and element_toml, which test
 * floating-point text by parsing it again. The commented file and the canonical text behind the
 * hash share that path, so both show a value with the same digits.
 */
#include "program_base/parameter_file.h"

#include "program_base/shown_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/parameter_table.h"
#include "program_base/shown_text.h"
#include "program_base/toml_reading.h"

namespace {

// The position is kept beside the text so that the earliest of several problems can be picked
// later.
struct Problem {
    std::size_t line;
    std::size_t column;
    std::string text;
};

// The shortest text that reads back to the same value: in fixed notation for
// the magnitudes of the model's parameters, in exponent notation beyond them.
template <typename Real>
std::string shortest(Real value) {
    char text[400];
    const Real magnitude = std::fabs(value);
    // Zero lies below the lower bound and needs its own test. 0.00002 stays "0.00002", while 1e16
    // goes to the plain overload, which picks the shorter notation and gives "1e+16". NaN fails
    // the comparisons and goes there too.
    const bool fixed = magnitude == 0 || (magnitude >= Real(1e-5) && magnitude < Real(1e16));
    const std::to_chars_result end = fixed ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                           : std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating null, so the end pointer gives the length.
    return std::string(text, end.ptr);
}

std::string numbers(int n, bool integers) {
    return std::to_string(n) + (integers ? " integers" : " numbers");
}

// What the field's value must look like, for messages: "a number", "an array of 8 numbers", ...
std::string expected_shape(const ParameterField& f) {
    // Zero rows mark a scalar and zero columns a flat array. With 3 rows and 8 columns of floats
    // the text is "an array of 3 arrays of 8 numbers".
    const bool integers = f.type == ElementType::integer;
    if (f.rows == 0) return integers ? "an integer" : "a number";
    if (f.columns == 0) return "an array of " + numbers(f.rows, integers);
    return "an array of " + std::to_string(f.rows) + " arrays of " + numbers(f.columns, integers);
}

// Reads one element from a TOML number into element i of p; empty when it holds.
std::string take_element(const ParameterField& f, const toml::node& node, int i, Parameters& p) {
    const std::string place = element_place(f, i);
    if (f.type == ElementType::integer) {
        std::int64_t n;
        const std::string refused = toml_integer(node, n);
        if (!refused.empty()) return place + refused;
        // Compared in 64 bits before anything is stored: where int has 32 bits, 3000000000 is
        // refused here instead of being passed on as an element that int cannot hold.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return place + "must be " + f.range.text() + ", not " + std::to_string(n);
        f.set_element(p, i, static_cast<double>(n));
    } else {
        double d;
        const std::string refused = toml_number(node, d);
        if (!refused.empty()) return place + refused;
        // A float parameter is the double read, then rounded to float.
        const bool single = f.type == ElementType::single;
        // 1e39 is finite as a double but exceeds the largest float, about 3.4e38, and would become
        // infinite. The message shows the number as it was read, not the infinity.
        if (single && std::isfinite(d) && !std::isfinite(static_cast<float>(d)))
            return place + "must be " + f.range.text() + ", not " + shortest(d) + " (beyond single precision)";
        f.set_element(p, i, single ? static_cast<double>(static_cast<float>(d)) : d);
    }
    // The range is judged after the element has been set, so for a float it applies to the rounded
    // value. A refused value may therefore remain in p, which is why callers pass a copy.
    return element_problem(f, p, i);
}

// Reads the whole field from node into p; on a problem, sets problem (with the
// line of the node at fault) and returns false.
bool take_field(const ParameterField& f, const toml::node& node, Parameters& p, Problem& problem) {
    // Takes the node at fault, so the position is that of the bad element or row and not of the
    // whole field. It returns false so that callers can return its result directly.
    const auto fail = [&](const toml::node& at, const std::string& text) {
        problem = {at.source().begin.line, at.source().begin.column, text};
        return false;
    };
    const auto element = [&](const toml::node& at, int i) {
        const std::string text = take_element(f, at, i, p);
        return text.empty() ? true : fail(at, text);
    };
    if (f.rows == 0) return element(node, 0);
    const auto* outer = node.as_array();
    if (outer == nullptr) return fail(node, "expected " + expected_shape(f) + ", not " + toml_type_name(node.type()));
    // The length must match exactly; this also keeps the indexes of the loop below inside the
    // array.
    if (static_cast<int>(outer->size()) != f.rows)
        return fail(node, "expected " + expected_shape(f) + ", not an array of " + std::to_string(outer->size()));
    for (int r = 0; r < f.rows; ++r) {
        const toml::node& row = (*outer)[static_cast<std::size_t>(r)];
        if (f.columns == 0) {
            if (!element(row, r)) return false;
            continue;
        }
        const auto* inner = row.as_array();
        const std::string where = "row " + std::to_string(r) + ": ";
        if (inner == nullptr)
            return fail(row, where + "expected an array of " + numbers(f.columns, f.type == ElementType::integer) +
                                 ", not " + toml_type_name(row.type()));
        if (static_cast<int>(inner->size()) != f.columns)
            return fail(row, where + "expected an array of " + numbers(f.columns, f.type == ElementType::integer) +
                                 ", not an array of " + std::to_string(inner->size()));
        // Elements are numbered row by row: with 8 columns, entry 3 of row 2 is element 2 * 8 + 3
        // = 19. row_text in field_toml counts the same way, and the two must stay in step.
        for (int c = 0; c < f.columns; ++c)
            if (!element((*inner)[static_cast<std::size_t>(c)], r * f.columns + c)) return false;
    }
    return true;
}

bool is_table_name(const std::string& name) {
    const std::vector<std::string> tables = parameter_tables();
    return std::find(tables.begin(), tables.end(), name) != tables.end();
}

// Every problem of the document, each with its line.
std::vector<Problem> document_problems(const toml::table& document, Parameters& p) {
    // Problems are gathered instead of stopping at the first, because the order of this walk is
    // not the order of lines in the text.
    std::vector<Problem> problems;
    const auto add = [&](const toml::node& at, const std::string& name, const std::string& text) {
        problems.push_back({at.source().begin.line, at.source().begin.column, name + ": " + text});
    };
    for (auto&& [table_key, table_node] : document) {
        const std::string table(table_key.str());
        if (!is_table_name(table)) {
            add(table_node, table, table_node.is_table() ? "unknown table" : "unknown parameter (a parameter is a key of its table)");
            continue;
        }
        const toml::table* entries;
        const std::string refused = toml_table(table_node, entries);
        if (!refused.empty()) {
            add(table_node, table, refused);
            continue;
        }
        for (auto&& [key, value] : *entries) {
            const std::string name = table + "." + std::string(key.str());
            const ParameterField* f = find_parameter(name);
            if (f == nullptr) {
                add(value, name, "unknown parameter");
                continue;
            }
            // take_field stops at its first bad element, so a field adds at most one problem, and
            // the walk goes on with the next key.
            Problem problem;
            if (!take_field(*f, value, p, problem)) problems.push_back({problem.line, problem.column, name + ": " + problem.text});
        }
    }
    return problems;
}

// A TOML float needs a fraction or an exponent.
std::string as_toml_float(std::string text) {
    // "5" becomes "5.0", while "0.5" and "1e+16" stay as they are. The "n" keeps "inf" and "nan"
    // from getting a fraction.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// What the reader makes of a TOML number: its double.
bool reads_back(const std::string& text, double& value) {
    // Uses the parser that --set values go through, so the test reflects what reading will make of
    // the text.
    const TomlDocument document = parse_toml("v = " + text);
    if (!document.problem.empty()) return false;
    const auto read = document.table["v"].value<double>();
    if (!read) return false;
    value = *read;
    return true;
}

// Comparing bytes tells 0.0 from -0.0, which == calls equal, and lets a NaN match an identical
// NaN.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string element_toml(const ParameterField& f, const Parameters& p, int i) {
    if (f.type == ElementType::integer) return f.element_text(p, i);
    const double value = f.element(p, i);
    if (f.type == ElementType::double_precision) {
        const std::string text = as_toml_float(shortest(value));
        double back;
        if (reads_back(text, back) && same_bits(back, value)) return text;
        char full[40];
        // Seventeen significant digits are enough to tell any double from its neighbours.
        std::snprintf(full, sizeof full, "%.17g", value);
        return as_toml_float(full);
    }
    const float single = static_cast<float>(value);
    const std::string text = as_toml_float(shortest(single));
    double back;
    // Reading rounds twice, to double and then to float, so the text is tested along that path.
    // For the float nearest 0.1, "0.1" passes; the fallback would write 0.10000000149011612.
    if (reads_back(text, back) && same_bits(static_cast<float>(back), single)) return text;
    // The widened value reads back to itself, and so to the same float.
    return as_toml_float(shortest(value));
}

// The value of a field, an array on one line or (multiline) an array of arrays one row per line.
std::string field_toml(const ParameterField& f, const Parameters& p, bool multiline) {
    if (f.rows == 0) return element_toml(f, p, 0);
    const auto row_text = [&](int first, int count) {
        std::string text = "[";
        for (int j = 0; j < count; ++j) text += (j ? ", " : "") + element_toml(f, p, first + j);
        return text + "]";
    };
    if (f.columns == 0) return row_text(0, f.rows);
    std::string text = "[";
    for (int r = 0; r < f.rows; ++r) {
        if (multiline) text += "\n    ";
        else if (r) text += " ";
        // Each row ends in a comma. TOML allows a trailing one, so the multiline form keeps it;
        // the one-line form drops the last below, giving "[[1.0, 2.0], [3.0, 4.0]]" for two rows
        // of two.
        text += row_text(r * f.columns, f.columns) + ",";
    }
    if (!multiline) text.pop_back();
    return text + (multiline ? "\n]" : "]");
}

std::string comment_lines(const std::string& text) {
    // Comments wrap at about 96 columns.
    std::string lines, line = "#";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The extra 1 is the space before the word. A word too long for any line still goes on a
        // line of its own, since a bare "#" is not closed first; empty text gives just "#".
        if (line.size() + 1 + word.size() > 96 && line != "#") {
            lines += line + "\n";
            line = "#";
        }
        line += " " + word;
        start = end + 1;
    }
    return lines + line + "\n";
}

// Each line starts with "#", so the written file can be read back. The counts and grids are
// literal text that nothing here derives from the model, so a change to the model's shape must be
// made here as well.
const char* const FILE_HEADER =
    "# The parameters of the household model: every one in force, each with its meaning, unit\n"
    "# and valid range. household_model --parameters FILE reads a file like this one, which may\n"
    "# set only what it changes (the rest keep their defaults); --set table.key=VALUE then\n"
    "# changes one more.\n"
    "#\n"
    "# Fixed when the program is built, not parameters:\n"
    "#   17 periods of five years, ages 20 to 100; retirement from period 9 (age 65); the\n"
    "#   parent's transfer to the child in period 6 (age 50)\n"
    "#   3 educations (no college, college, elite college); 3 careers (worker, unincorporated\n"
    "#   business, incorporated business)\n"
    "#   the capital grid: 67 points from -60000 to 600000 in steps of 10000 (index 6 is zero)\n"
    "#   7 points on each ability grid and each shock grid; 15 initial-capital brackets\n";

} // namespace

namespace {

// The document applied to parameters: empty when every value holds, otherwise the
// earliest line's problem and parameters unchanged.
std::string apply_parameter_document(const toml::table& document, const std::string& path, Parameters& parameters) {
    // Values are stored as they are checked, so the work is done on a copy; one bad value then
    // leaves all of the caller's parameters as they were.
    Parameters changed = parameters;
    const std::vector<Problem> problems = document_problems(document, changed);
    if (!problems.empty()) {
        const Problem& first = *std::min_element(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        return path + ":" + std::to_string(first.line) + ": " + first.text;
    }
    parameters = changed;
    return "";
}

} // namespace

std::string apply_parameter_text(const std::string& text, const std::string& path, Parameters& parameters) {
    toml::table document;
    const std::string problem = parse_toml_text(text, path, document);
    if (!problem.empty()) return problem;
    return apply_parameter_document(document, path, parameters);
}

std::string apply_parameter_file(const std::string& path, Parameters& parameters) {
    std::string text;
    toml::table document;
    const std::string problem = read_toml_file(path, "a parameter file", text, document);
    if (!problem.empty()) return problem;
    return apply_parameter_document(document, path, parameters);
}

std::string apply_parameter_value(const std::string& name, const std::string& value, Parameters& parameters) {
    const ParameterField* f = find_parameter(name);
    if (f == nullptr) return "unknown parameter";
    // Wrapping the value as the one key of a small document lets it go through the same parser and
    // the same checks as a file.
    const TomlDocument document = parse_toml("value = " + value);
    if (!document.problem.empty()) return "not one TOML value: " + document.problem;
    // A value holding a line break could bring in more keys: "1", a line break and "x = 2" parse
    // well but give two entries, and are refused.
    if (document.table.size() != 1 || !document.table.contains("value")) return "not one TOML value";
    Parameters changed = parameters;
    Problem problem;
    // The line and column would point into the wrapped text, which the user never wrote, so only
    // the message is passed on.
    if (!take_field(*f, *document.table.get("value"), changed, problem)) return problem.text;
    parameters = changed;
    return "";
}

std::string apply_parameter_setting(const std::string& setting, Parameters& parameters) {
    const std::string prefix = "--set " + shown_text(setting) + ": ";
    // The first "=" splits the setting. "a.b = 0.5" gives the name "a.b" once its trailing blank
    // is cut, and the value " 0.5", whose leading blank TOML ignores.
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) return prefix + "expected NAME=VALUE, NAME being table.key";
    std::string name = setting.substr(0, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const std::string problem = apply_parameter_value(name, setting.substr(equals + 1), parameters);
    return problem.empty() ? "" : prefix + problem;
}

std::string parameters_text(const Parameters& p) {
    std::string text = FILE_HEADER;
    const char* table = "";
    for (const ParameterField& f : parameter_fields()) {
        if (!f.written(p)) continue;
        // A header is written whenever the table differs from that of the field before, so the
        // fields of one table must stand together in parameter_fields(). Otherwise the same header
        // would appear twice, which TOML refuses.
        if (std::strcmp(f.table, table) != 0) {
            table = f.table;
            text += std::string("\n[") + table + "]\n";
        }
        text += comment_lines(f.meaning);
        std::string rule = "unit: " + std::string(f.unit) + "; valid: ";
        // For an array the range applies to each element, as in "an array of 8 numbers, each "
        // followed by the range.
        if (f.rows != 0) rule += expected_shape(f) + ", each ";
        rule += f.range.text();
        text += comment_lines(rule);
        text += std::string(f.key) + " = " + field_toml(f, p, true) + "\n";
    }
    return text;
}

std::string parameter_value_text(const ParameterField& field, const Parameters& p, bool multiline) {
    return field_toml(field, p, multiline);
}

// Meanings, units and ranges are left out, so rewording them does not change the hash; renaming or
// reordering written fields does.
std::string canonical_parameters(const Parameters& p) {
    std::string text;
    for (const ParameterField& f : parameter_fields())
        if (f.written(p)) text += f.name() + " = " + field_toml(f, p, false) + "\n";
    return text;
}

std::string parameters_hash(const Parameters& p) { return fnv1a_64(canonical_parameters(p)); }

std::string fnv1a_64(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL; // the offset basis, then per byte: xor, multiply by the prime
    // The byte must be unsigned: where char is signed, a byte above 127 would be sign-extended and
    // alter the upper bits of the hash. The multiplication wraps modulo 2^64, as the hash
    // requires.
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    // Sixteen digits and the terminating null; the zero padding keeps the length the same for
    // small values.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}
