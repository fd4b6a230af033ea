// An input file the programs read whole: a parameter, estimation or targets
// file is small, so anything larger is not one.
#pragma once

#include <string>

// Reads a small regular file (at most 1 MiB) into text; otherwise sets problem to
// one line "PATH: cannot be read: REASON" (a FIFO, a device or a directory: "not a
// regular file", found without waiting on it) or "PATH: larger than KIND can be (1 MiB)".
bool read_text_file(const std::string& path, std::string& text, std::string& problem, const std::string& kind);
