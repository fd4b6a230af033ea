/*
 * Checks single TOML values and table keys, and throws the first failure as a TomlBadInput. A
 * function from toml_reading.h hands back its refusal as text; taken passes it to toml_bad, which
 * adds the node's line and the field's name. Range and finiteness are tested after the type.
 * Whoever catches the problem words it with bad_input_line.
 */
#include "program_base/toml_fields.h"

#include <cmath>
#include <cstdio>

#include "program_base/path_walk.h"
#include "program_base/toml_reading.h"

namespace {

// A value of the type asked for (toml_reading.h), or its refusal thrown.
template <typename Value>
Value taken(const toml::node& node, const std::string& field, std::string (*take)(const toml::node&, Value&)) {
    Value value{};
    const std::string refused = take(node, value);
    if (!refused.empty()) toml_bad(node, field, refused);
    return value;
}

} // namespace

void toml_bad(const toml::node& at, const std::string& field, const std::string& text) {
    throw TomlBadInput{toml_line(at), field + ": " + text};
}

std::string bad_input_line(const std::string& path, const TomlBadInput& problem) {
    if (problem.line == 0) return problem.text;
    return path + ":" + std::to_string(problem.line) + ": " + problem.text;
}

std::string shown_number(double value) {
    // 17 digits tell any two doubles apart: 0.1 shows as 0.10000000000000001. The longest result,
    // such as -1.2345678901234567e-308, has 24 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

double finite_number_field(const toml::node& node, const std::string& field) {
    const double value = taken(node, field, toml_number);
    // TOML allows inf and nan as floats, so they pass the type test and must be refused here.
    if (!std::isfinite(value)) toml_bad(node, field, "must be a finite number, not " + shown_number(value));
    return value;
}

long long whole_number_field(const toml::node& node, const std::string& field, long long low, long long high) {
    const long long value = taken(node, field, toml_integer);
    // Both ends are allowed.
    if (value < low || value > high)
        toml_bad(node, field,
                 "must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + std::to_string(value));
    return value;
}

std::string string_field(const toml::node& node, const std::string& field) { return taken(node, field, toml_string); }

const toml::table& table_field(const toml::node& node, const std::string& field) {
    // A refusal has thrown by now, so the pointer is not null. The table still belongs to the
    // document, which must outlive the reference.
    return *taken(node, field, toml_table);
}

void refuse_unknown_keys(const toml::table& table, const std::string& name, const std::set<std::string>& keys) {
    // toml++ keeps a table sorted by key, so the first unknown key is first by name, not by line.
    for (auto&& [key, value] : table)
        if (!keys.count(std::string(key.str()))) toml_bad(value, name + "." + std::string(key.str()), "unknown key");
}

const toml::node& required_field(const toml::table& table, const toml::node& table_node, const std::string& name,
                                 const std::string& key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) toml_bad(table_node, name + "." + key, "missing");
    return *node;
}

std::string beside_input_file(const std::string& path, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return join_path(split_file_path(path).folder, name);
}
