/*
 * Shows the progress of model runs on a stream, either as separate lines or as one line that is
 * rewritten. A run begins with progress_run_started, which resets the times and the history; the
 * observer from with_progress then adds a line per iteration, and the run closes with
 * progress_run_ended or progress_run_abandoned. The text in `shown` ties these together: it says
 * what has to be blanked, restored or ended on the terminal.
 */
#include "app/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

#include "model/run/equilibrium_step.h"

namespace {

void write(ProgressDisplay& d, const std::string& text) {
    *d.out << text;
    // The line in place ends in no newline, so a buffered stream could hold it back without this.
    d.out->flush();
}

// A line longer than the terminal would wrap, and a carriage return goes back only to
// the start of its last row.
std::string fitted(const ProgressDisplay& d, const std::string& line) {
    const int width = d.columns ? d.columns() : 0;
    // One column stays free: at a width of 80, a line of 80 characters is cut to 79. Width 0, for
    // an unknown terminal, cuts nothing.
    if (width > 1 && line.size() >= static_cast<std::size_t>(width)) return line.substr(0, width - 1);
    return line;
}

void show(ProgressDisplay& d, const std::string& line) {
    if (d.style == ProgressStyle::lines) {
        write(d, line + "\n");
        return;
    }
    const std::string text = fitted(d, line);
    // Blanks over what is left of a longer line before.
    const std::string blanks(d.shown.size() > text.size() ? d.shown.size() - text.size() : 0, ' ');
    write(d, "\r" + text + blanks);
    // Kept without the blanks, which have already wiped the old rest: after 60 characters, a text
    // of 52 needs 8 blanks once, not again next time.
    d.shown = text;
}

// Another line written while the line is in place: above it, the line back after it.
void around_line(ProgressDisplay& d, const std::function<void()>& write_other) {
    if (d.shown.empty()) {
        write_other();
        return;
    }
    write(d, "\r" + std::string(d.shown.size(), ' ') + "\r");
    write_other();
    // Relies on write_other having ended its own line; otherwise this text would be appended to
    // it.
    write(d, d.shown);
}

} // namespace

// A terminal gets the line in place unless progress is off; elsewhere lines appear only when asked
// for.
ProgressStyle progress_style(ProgressChoice choice, bool stderr_is_terminal) {
    if (choice == ProgressChoice::off) return ProgressStyle::none;
    if (stderr_is_terminal) return ProgressStyle::in_place;
    return choice == ProgressChoice::on ? ProgressStyle::lines : ProgressStyle::none;
}

ProgressDisplay standard_error_progress(ProgressStyle style) {
    ProgressDisplay d;
    d.out = &std::cerr;
    d.style = style;
    d.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    d.clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // Asked again for each line, so a resized terminal is noticed.
    d.columns = [] {
        winsize size{};
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
    };
    return d;
}

// Hands over the function rather than a display, because the style is chosen only after the
// terminal is known.
ProgressOutput standard_error_output() { return {::isatty(STDERR_FILENO) == 1, standard_error_progress}; }

void progress_run_started(ProgressDisplay& d, const ProgressRun& run) {
    d.run = run;
    d.run_start = d.iteration_start = d.clock();
    d.largest.clear();
    d.shown.clear();
}

void progress_run_ended(ProgressDisplay& d, const RunSummary& summary) {
    show(d, run_end_line(d.run, summary, d.clock() - d.run_start));
    if (d.style == ProgressStyle::in_place) write(d, "\n");
    // The finished line must stay, so later output neither blanks it nor pads against it.
    d.shown.clear();
}

void progress_run_abandoned(ProgressDisplay& d) {
    if (d.style == ProgressStyle::in_place && !d.shown.empty()) write(d, "\n");
    d.shown.clear();
}

// The observer refers to d, which must outlive it, but holds its own copy of inner.
RunObserver with_progress(const RunObserver& inner, ProgressDisplay& d) {
    RunObserver observer = inner;
    if (d.style == ProgressStyle::in_place) {
        if (d.stdout_is_terminal)
            observer.progress = [&d, inner](const std::string& line) { around_line(d, [&] { inner.progress(line); }); };
        observer.warning = [&d, inner](const std::string& line) { around_line(d, [&] { inner.warning(line); }); };
    }
    observer.iteration_done = [&d, inner](const IterationRecord& iteration) {
        inner.iteration_done(iteration);
        // Read after inner has run, so the time inner takes counts towards this iteration.
        const double now = d.clock();
        const double seconds = now - d.iteration_start;
        d.iteration_start = now;
        // Must come before remaining_iterations, which reads the last entry and so needs at least
        // one.
        d.largest.push_back(largest_scaled_difference(iteration.updated, iteration.prices, d.run.tolerances));
        show(d, iteration_line(d.run, iteration, seconds, remaining_iterations(d.largest, d.run.max_iterations)));
    };
    return observer;
}
