// Numbers as text for the lines a person reads.
#pragma once

#include <charconv>
#include <string>

// The shortest text that reads back to the same double (0.7, 0.7999999999999999).
inline std::string shortest_text(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}
