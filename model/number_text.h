// Numbers as text for the lines a person reads and the tables a program reads.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

// The shortest text that reads back to the same double (0.7, 0.7999999999999999).
inline std::string shortest_text(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A table's real number: 17 significant digits (the text of printf's %.17g), which
// read back to the same double; "nan" whatever the sign bit, "inf" and "-inf".
inline void append_17_digits(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr);
}
