// Where the progress lines go and when: on standard error, one line rewritten in
// place on a terminal (a newline at the end of each run), one line per iteration
// and per run elsewhere. The display watches the runs through their observer; the
// clock and the terminal's width are handed in, so that tests can fake them.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/progress_line.h"
#include "app/run_options.h"
#include "model/run/run_observer.h"

enum class ProgressStyle {
    none,
    lines,    // one line per iteration and one at the end of each run
    in_place, // a terminal: the line rewritten after a carriage return
};
ProgressStyle progress_style(ProgressChoice choice, bool stderr_is_terminal);

struct ProgressDisplay {
    std::ostream* out = nullptr;
    ProgressStyle style = ProgressStyle::lines;
    // In place: standard output is a terminal too, so its lines are written above the line.
    bool stdout_is_terminal = false;
    std::function<double()> clock;  // seconds, never going back
    std::function<int()> columns;   // the terminal's width; 0 when unknown
    // The run being shown.
    ProgressRun run;
    double run_start = 0.0, iteration_start = 0.0;
    std::vector<double> largest; // the largest scaled difference of each iteration so far
    std::string shown;           // the line in place now; empty when none
};

// On standard error, with the steady clock and the width of the terminal there.
ProgressDisplay standard_error_progress(ProgressStyle style);

// Where the program's progress goes, so that tests can say whether it is a terminal.
struct ProgressOutput {
    bool stderr_is_terminal = false;
    std::function<ProgressDisplay(ProgressStyle style)> display = standard_error_progress;
};
ProgressOutput standard_error_output(); // standard error as it is

void progress_run_started(ProgressDisplay& display, const ProgressRun& run);
void progress_run_ended(ProgressDisplay& display, const RunSummary& summary);
// A run that ends by an exception: the line in place is ended, so that the program's
// line about the failure starts on a line of its own.
void progress_run_abandoned(ProgressDisplay& display);
// inner with the display watching its iterations. In place, every other line on the
// terminal (a warning; a progress line on standard output when that is a terminal too)
// is written with the line taken away and put back after it.
RunObserver with_progress(const RunObserver& inner, ProgressDisplay& display);
