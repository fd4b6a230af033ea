// Files for tests: a temporary directory of their own and its contents as text.
#pragma once

#include <string>
#include <vector>

// A fresh directory under the test temporary directory, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string at(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
