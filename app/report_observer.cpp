/*
 * Routes what a run reports to standard output, standard error and the report.
 */
#include "app/report_observer.h"

#include <cerrno>
#include <iostream>

#include "program_base/output_error.h"
#include "report/moments.h"
#include "simulation/price_update.h"

RunObserver report_observer(OutputFile& report) {
    RunObserver observer;
    observer.progress = [](const std::string& line) {
        std::cout << line << std::endl;
        // std::endl flushes, so a failed write shows in the stream's state here, at the line that
        // met it.
        if (!std::cout) throw output_error("cannot write progress messages to", "standard output", errno);
    };
    // Holds report by reference, so the file must outlive the observer and its copies.
    observer.iteration_done = [&report](const IterationRecord& iteration) {
        write_price_line(report.stream, iteration.updated);
        check_output_file(report);
    };
    observer.moments_done = [&report](const Moments& moments) {
        write_moment_lines(report.stream, moments);
        check_output_file(report);
    };
    observer.warning = [](const std::string& line) { std::cerr << "household_model: " << line << std::endl; };
    return observer;
}
