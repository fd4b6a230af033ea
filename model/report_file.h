// The report "./debug_out.txt": opened once per program, truncated at start.
// A report that cannot be opened or written would silently discard hours of
// results, so both faults stop the program with status 1.
#pragma once

#include <fstream>
#include <string>

struct ReportFile {
    std::string path;
    std::ofstream stream;
};

// Opens path for writing (truncating it); on failure writes one line naming
// the path and the system's reason to standard error and exits with status 1.
void open_report(ReportFile& report, const std::string& path);
// Call after each write: on a failed stream, one line to standard error and exit 1.
void check_report(const ReportFile& report);
