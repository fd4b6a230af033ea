/*
 * Parses TOML text and takes typed values from its nodes, reporting failures as returned strings
 * in which empty means success. read_toml_file reads the text and passes it to parse_toml_text,
 * which calls parse_toml and puts path and line before the parser's message. The toml_ functions
 * test a node's type, then either set their output or return the words built by refusal.
 */
#include "program_base/toml_reading.h"

#include "program_base/input_file.h"

namespace {

std::string refusal(const char* expected, const toml::node& node) {
    return std::string("expected ") + expected + ", not " + toml_type_name(node.type());
}

} // namespace

const char* toml_type_name(toml::node_type type) {
    switch (type) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
    }
}

TomlDocument parse_toml(const std::string& text, const std::string& source) {
    TomlDocument document;
    try {
        // toml++ throws on bad syntax. The exception ends here as problem and line, so callers
        // test problem and need no try block.
        document.table = toml::parse(std::string_view(text), std::string_view(source));
    } catch (const toml::parse_error& failure) {
        document.problem = std::string(failure.description());
        document.line = failure.source().begin.line;
    }
    return document;
}

std::string parse_toml_text(const std::string& text, const std::string& path, toml::table& document) {
    TomlDocument parsed = parse_toml(text, path);
    if (!parsed.problem.empty()) return path + ":" + std::to_string(parsed.line) + ": " + parsed.problem;
    // Reached only after a good parse, so a failed one leaves the caller's document as it was.
    document = std::move(parsed.table);
    return "";
}

std::string read_toml_file(const std::string& path, const std::string& kind, std::string& text,
                           toml::table& document) {
    std::string problem;
    if (!read_text_file(path, text, problem, kind)) return problem;
    return parse_toml_text(text, path, document);
}

std::string toml_number(const toml::node& node, double& value) {
    // Integers are accepted too, so 3 and 3.0 both give 3.0. Beyond 2^53 an integer may be rounded
    // to the nearest double.
    if (const auto* whole = node.as_integer()) value = static_cast<double>(whole->get());
    else if (const auto* real = node.as_floating_point()) value = real->get();
    else return refusal("a number", node);
    return "";
}

std::string toml_integer(const toml::node& node, std::int64_t& value) {
    const auto* whole = node.as_integer();
    if (whole == nullptr) return refusal("an integer", node);
    value = whole->get();
    return "";
}

std::string toml_string(const toml::node& node, std::string& value) {
    const auto* text = node.as_string();
    if (text == nullptr) return refusal("a string", node);
    value = text->get();
    return "";
}

std::string toml_table(const toml::node& node, const toml::table*& table) {
    // as_node style casts give null for another type, so table is null after a refusal. Otherwise
    // it points into the document and is valid only as long as that lives.
    table = node.as_table();
    return table == nullptr ? refusal("a table", node) : "";
}
