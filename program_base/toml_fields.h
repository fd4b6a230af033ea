// The fields of the programs' TOML input files judged the same way in every file:
// the first problem found is thrown with its line and "field: what is wrong", and
// the file's reader turns it into its one line "FILE:LINE: field: what is wrong".
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <toml++/toml.h>

// The first problem of an input file. line 0: text names its own file and line
// (a file the input names, such as a parameter file, read on its own).
struct TomlBadInput {
    std::size_t line;
    std::string text;
};

[[noreturn]] void toml_bad(const toml::node& at, const std::string& field, const std::string& text);

// The one line of a problem found in the file at path.
std::string bad_input_line(const std::string& path, const TomlBadInput& problem);

// A number with 17 significant digits, for the lines.
std::string shown_number(double value);

// The value of node as the type asked for, or its refusal thrown.
double finite_number_field(const toml::node& node, const std::string& field);
long long whole_number_field(const toml::node& node, const std::string& field, long long low, long long high);
std::string string_field(const toml::node& node, const std::string& field);
const toml::table& table_field(const toml::node& node, const std::string& field);

// Refuses the first key of table (called name) that is not in keys.
void refuse_unknown_keys(const toml::table& table, const std::string& name, const std::set<std::string>& keys);

// A key that must be there; table_node is where the table starts.
const toml::node& required_field(const toml::table& table, const toml::node& table_node, const std::string& name,
                                 const std::string& key);

// The choice whose spelling (name) the string at node is.
template <typename Enum, std::size_t N>
Enum choice_field(const toml::node& node, const std::string& field, const Enum (&choices)[N],
                  const char* (*name)(Enum)) {
    const std::string value = string_field(node, field);
    std::string list;
    for (Enum choice : choices) {
        if (value == name(choice)) return choice;
        list += (list.empty() ? "" : ", ") + std::string(name(choice));
    }
    toml_bad(node, field, "\"" + value + "\" is not one of " + list);
}

// A file named in the input file at path: as it is when absolute, else relative to path's folder.
std::string beside_input_file(const std::string& path, const std::string& name);
