/*
 * Words the progress lines and estimates how many iterations a run still needs. The estimate comes
 * from the history of largest scaled differences and carries the basis it rests on, which decides
 * the wording beside the latest price differences. Nothing here keeps state or writes to a stream,
 * so each text follows from the arguments alone.
 */
#include "app/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/number_text.h"
#include "model/run/not_an_equilibrium.h"

namespace {

std::string three_digits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// "|W2-W| 36.1/21": the raw update's distance from the price in force, over its tolerance.
std::string difference(const char* name, double updated, double in_force, double tolerance) {
    return std::string(name) + " " + three_digits(std::fabs(updated - in_force)) + "/" + three_digits(tolerance);
}

std::string run_name(const ProgressRun& run) {
    return "run " + std::to_string(run.run) + " of " + std::to_string(run.runs) + ", subsidy " +
           shortest_text(run.subsidy);
}

std::string remaining_text(const ProgressRun& run, const RemainingIterations& remaining, double seconds) {
    // The time assumes that each further iteration takes as long as `seconds`: 12 iterations at 5
    // s give "12 more (1 min 0 s)".
    const std::string more = std::to_string(remaining.iterations) + " more (" +
                             duration_text(remaining.iterations * seconds) + ")";
    switch (remaining.basis) {
    case RemainingIterations::Basis::rate: return "about " + more + " at the current rate of decrease";
    case RemainingIterations::Basis::cap:
        if (remaining.iterations == 0) return "the cap of " + std::to_string(run.max_iterations) + " is reached";
        return "at most " + more + " to the cap of " + std::to_string(run.max_iterations);
    case RemainingIterations::Basis::not_a_number: return "a difference is not a number";
    }
    return "";
}

} // namespace

// Assumes the largest difference keeps shrinking by a constant factor and counts the iterations
// until it is at most 1, that is, within tolerance. Without a usable decrease the answer is what
// is left to the cap. `largest` must not be empty.
RemainingIterations remaining_iterations(const std::vector<double>& largest, int max_iterations) {
    const int made = static_cast<int>(largest.size());
    const int to_cap = max_iterations > made ? max_iterations - made : 0;
    const double now = largest.back();
    if (std::isnan(now)) return {RemainingIterations::Basis::not_a_number, 0};
    if (made >= 2 && to_cap > 0) {
        // The rate is averaged over up to RATE_ITERATIONS steps, fewer early in a run, so one
        // uneven step weighs less.
        const int span = std::min(made - 1, RATE_ITERATIONS);
        const double before = largest[made - 1 - span];
        // An infinite or NaN start, or a difference that has not shrunk, gives no rate to project.
        if (std::isfinite(before) && before > now) {
            // now * factor^n <= 1 with factor = (now / before)^(1/span) < 1.
            const double factor = std::pow(now / before, 1.0 / span);
            // From 10 to 5 in one step the factor is 0.5, and ln 5 / ln 2 = 2.32 rounds up to 3
            // more. A value already at or below 1 asks for one more and keeps a zero away from the
            // logarithm.
            const double needed = now <= 1.0 ? 1.0 : std::ceil(std::log(now) / -std::log(factor));
            // Compared as a double before the cast, so a huge estimate falls back to the cap
            // instead of overflowing int.
            if (needed <= to_cap) return {RemainingIterations::Basis::rate, static_cast<int>(std::max(needed, 1.0))};
        }
    }
    return {RemainingIterations::Basis::cap, to_cap};
}

std::string iteration_line(const ProgressRun& run, const IterationRecord& iteration, double seconds,
                           const RemainingIterations& remaining) {
    const Prices& u = iteration.updated;
    const Prices& p = iteration.prices;
    const PriceTolerances& t = run.tolerances;
    // Once the iteration has settled, the estimate is left out and `remaining` is not read.
    return run_name(run) + ", iteration " + std::to_string(iteration.iteration) + ": " +
           difference("|W2-W|", u.wage, p.wage, t.wage) + " " +
           difference("|R2-R|", u.interest_rate, p.interest_rate, t.interest_rate) + " " +
           difference("|TAX2-TAX|", u.tax_rate, p.tax_rate, t.tax_rate) + "; " + duration_text(seconds) +
           " per iteration; " + (iteration.settled ? std::string("settled") : remaining_text(run, remaining, seconds));
}

std::string run_end_line(const ProgressRun& run, const RunSummary& summary, double seconds) {
    const std::string how = is_equilibrium(summary)
                                ? std::string("settled")
                                : std::string("not an equilibrium (") + loop_end_name(summary.ended) + ")";
    const int made = summary.ge_iterations;
    return run_name(run) + ": " + how + " after " + std::to_string(made) + (made == 1 ? " iteration, " : " iterations, ") +
           duration_text(seconds);
}

std::string duration_text(double seconds) {
    char text[48];
    // Written as a negated test so that NaN becomes 0 as well as negative values.
    if (!(seconds >= 0.0)) seconds = 0.0;
    if (seconds > 1e15) seconds = 1e15; // a cap of INT_MAX iterations at minutes each still prints
    // The limits lie where rounding would spill into the next unit: 9.94 prints "9.9 s" and 9.95
    // "10 s", 59.5 gives "1 min 0 s" rather than "60 s", and 3599.5 gives "1 h 00 min".
    if (seconds < 9.95) std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 59.5) std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 3599.5) {
        const long whole = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
    } else {
        // Rounded to whole minutes before the split, so the minutes never show as 60: 7190 s is
        // 119.8 minutes, rounds to 120 and prints "2 h 00 min".
        const long whole = std::lround(seconds / 60.0);
        std::snprintf(text, sizeof text, "%ld h %02ld min", whole / 60, whole % 60);
    }
    return text;
}
