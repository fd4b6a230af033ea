/*
 * Opens the report and checks its stream, with both faults ending in one shared exit path.
 */
#include "model/report_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void report_failure(const ReportFile& report, const char* what, int error) {
    std::fprintf(stderr, "household_model: %s %s: %s\n", what, report.path.c_str(),
                 error != 0 ? std::strerror(error) : "unknown error");
    std::exit(1);
}

void open_report(ReportFile& report, const std::string& path) {
    // Stored before opening, because the failure message prints it.
    report.path = path;
    // Cleared so that a failed open cannot report a stale error left by an earlier call.
    errno = 0;
    report.stream.open(path, std::ios::out | std::ios::trunc);
    if (!report.stream.is_open() || !report.stream) report_failure(report, "cannot open report file", errno);
}

void check_report(const ReportFile& report) {
    if (!report.stream) report_failure(report, "cannot write report file", errno);
}
