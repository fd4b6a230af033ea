/*
 * Reads the targets row by row and stops at the first error, which is returned with its path and
 * line number. Each line is split by fields_of, its numbers pass read_number and then the range
 * checks. Rows gather in a local list that replaces the caller's targets only once the whole file
 * holds.
 */
#include "estimation/targets_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "program_base/input_file.h"
#include "program_base/moment_names.h"

namespace {

std::vector<std::string> fields_of(std::string line) {
    // Lines are split at the newline alone, so a file with CRLF endings would otherwise keep the
    // carriage return in its last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // getline yields no field after a last comma. Without this, "m,1," would have two fields
    // instead of three, and an empty standard error would be refused.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

// A decimal number read in the C locale, the whole field; false otherwise. One too
// small for a normal double is still a number (the bounds judge it); one too large is not.
bool read_number(const std::string& field, double& value) {
    // strtod skips leading white space by itself, so blanks are refused beforehand.
    if (field.empty() || field.find_first_of(" \t") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(field.c_str(), &end);
    // ERANGE is set for both overflow and underflow, and the size of the result tells them apart:
    // 1e999 is refused, 1e-320 is kept. The words "inf" and "nan" pass here, so callers also test
    // isfinite.
    return end == field.c_str() + field.size() && !(errno == ERANGE && std::fabs(value) >= 1.0);
}

} // namespace

std::string read_targets_file(const std::string& path, std::vector<Target>& targets, std::string& text) {
    std::string problem;
    if (!read_text_file(path, text, problem, "a targets file")) return problem;
    std::stringstream lines(text);
    std::string line;
    const auto at = [&](int number, const std::string& what) { return path + ":" + std::to_string(number) + ": " + what; };
    // The names must match exactly and in this order; a space or an extra comma makes the header
    // fail.
    if (!std::getline(lines, line) || fields_of(line) != std::vector<std::string>{"moment", "value", "standard_error"})
        return at(1, "header: expected moment,value,standard_error");
    std::vector<Target> read;
    for (int number = 2; std::getline(lines, line); ++number) {
        const std::vector<std::string> fields = fields_of(line);
        if (fields.empty()) continue; // a blank line
        if (fields.size() != 3) return at(number, "expected 3 fields (moment,value,standard_error), not " +
                                                      std::to_string(fields.size()));
        const int moment = moment_index(fields[0]);
        if (moment < 0) return at(number, "moment: unknown moment " + fields[0]);
        for (const Target& earlier : read)
            if (earlier.moment == moment) return at(number, fields[0] + ": targeted twice");
        // The standard error starts as NaN and stays so when the third field is empty, which keeps
        // "not given" distinct from a given 0.
        Target t{moment, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), number};
        if (!read_number(fields[1], t.value) || !std::isfinite(t.value))
            return at(number, fields[0] + ": value: expected a finite number, not \"" + fields[1] + "\"");
        if (!(std::fabs(t.value) <= LARGEST_TARGET))
            return at(number, fields[0] + ": value: must be within -1e50 and 1e50, where the objective stays finite, not " +
                                  fields[1]);
        if (!fields[2].empty()) {
            if (!read_number(fields[2], t.standard_error) || !std::isfinite(t.standard_error) || t.standard_error < 0)
                return at(number, fields[0] + ": standard_error: expected a finite number >= 0 or nothing, not \"" +
                                      fields[2] + "\"");
            // Zero is let through although 1/se^2 has no finite value for it; any other value must
            // lie within the bounds.
            if (t.standard_error != 0 &&
                !(t.standard_error >= SMALLEST_STANDARD_ERROR && t.standard_error <= LARGEST_STANDARD_ERROR))
                return at(number, fields[0] + ": standard_error: must be 0 or from 1e-100 to 1e100, where its weight "
                                              "1/se^2 is a finite positive number, not " + fields[2]);
        }
        read.push_back(t);
    }
    if (read.empty()) return at(1, "no targets: the file has a header and no rows");
    targets = read;
    return "";
}
