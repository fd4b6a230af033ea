// An output the program cannot write: a report, results file or progress line.
// The entry point prints its message as one line and ends with status 1.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

struct OutputError : std::runtime_error {
    explicit OutputError(const std::string& line) : std::runtime_error(line) {}
};

// "<what> <path>: <the system's reason for error>"
inline OutputError output_error(const std::string& what, const std::string& path, int error) {
    return OutputError(what + " " + path + ": " + (error != 0 ? std::strerror(error) : "unknown error"));
}
