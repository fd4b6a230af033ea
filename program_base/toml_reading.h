// The programs' TOML input files (the parameter file, the estimation file and
// those to come) read the same way: the file whole, one parse whose failure
// names its line, and values taken as the type asked for, each refusal in the
// same words ("expected a number, not a string"). What a value must further be
// (its range, its key) each file judges itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <toml++/toml.h>

// What a TOML value is, in the words of a refusal: "a string", "an array", ...
const char* toml_type_name(toml::node_type type);

// The line a value starts on, counted from 1.
inline std::size_t toml_line(const toml::node& node) { return node.source().begin.line; }

// A document parsed, or the parser's reason it is none and the line it found it on.
struct TomlDocument {
    toml::table table;
    std::string problem; // empty when parsed
    std::size_t line = 0;
};
// source names the text in the parser's own records (a path, or nothing).
TomlDocument parse_toml(const std::string& text, const std::string& source = "");

// The text of the file at path parsed into document: empty when it is a TOML
// document, otherwise the line "PATH:LINE: what the parser says".
std::string parse_toml_text(const std::string& text, const std::string& path, toml::table& document);

// The file at path read whole (read_text_file: at most 1 MiB; kind says what it
// should be, "a parameter file") into text and parsed into document. Empty when
// both worked; otherwise the one line: the reader's or parse_toml_text's.
std::string read_toml_file(const std::string& path, const std::string& kind, std::string& text,
                           toml::table& document);

// The value of node as the type asked for: empty, with value set; otherwise the
// refusal "expected <type>, not <what node is>", value unchanged. A number is an
// integer or a float, read as a double.
std::string toml_number(const toml::node& node, double& value);
std::string toml_integer(const toml::node& node, std::int64_t& value);
std::string toml_string(const toml::node& node, std::string& value);
std::string toml_table(const toml::node& node, const toml::table*& table);
