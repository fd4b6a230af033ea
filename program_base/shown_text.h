// Text from outside (a command-line value, a path, a list) as the programs show it
// in their one-line messages: never more than one line, and never a whole long list.
#pragma once

#include <string>

// Every control character written out: "\n", "\r", "\t", others as "\xHH"; a
// backslash stays as it is. The line stays one line whatever the text holds.
std::string escaped_text(const std::string& text);

// escaped_text, and of a text longer than 200 characters only its first 160 and its
// last 20, with how long it is: "0.1,0.2,... (40000 characters) ...,0.9".
std::string shown_text(const std::string& text);
