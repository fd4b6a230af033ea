/*
 * Makes outside text fit for a one-line message: shown_text shortens it if needed, and
 * escaped_text writes out its control characters.
 */
#include "program_base/shown_text.h"

#include <cstdio>

namespace {

// HEAD_SHOWN plus TAIL_SHOWN must stay below LONGEST_SHOWN, or head and tail could overlap.
constexpr std::size_t LONGEST_SHOWN = 200, HEAD_SHOWN = 160, TAIL_SHOWN = 20;

} // namespace

std::string escaped_text(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // As a signed char, a UTF-8 byte of 0x80 or more would be negative and pass for a control
        // character.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string shown_text(const std::string& text) {
    if (text.size() <= LONGEST_SHOWN) return escaped_text(text);
    // Cut before escaping, so no escape sequence is split.
    return escaped_text(text.substr(0, HEAD_SHOWN)) + "... (" + std::to_string(text.size()) + " characters) ..." +
           escaped_text(text.substr(text.size() - TAIL_SHOWN));
}
