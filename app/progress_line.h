// The progress line a person reads on standard error while the model runs: which
// run, how far each price is from its update against its tolerance, how long an
// iteration takes and how many may remain. Plain text from plain data; where it
// goes and when is progress_display.h.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "model/run/run_record.h"

// What every line of one run names: run k of n, its subsidy, its cap and tolerances.
struct ProgressRun {
    int run = 1; // 1, 2, ...
    int runs = 1;
    double subsidy = 0.0;
    int max_iterations = 1000;
    PriceTolerances tolerances{};
};

// How many iterations a run may still make after its latest one.
struct RemainingIterations {
    enum class Basis {
        rate,         // the largest scaled difference falls: the iterations until it reaches 1 at its recent rate
        cap,          // it does not fall (or this is the first iteration): at most the iterations to the cap
        not_a_number, // a difference is not a number: no estimate
    };
    Basis basis = Basis::cap;
    int iterations = 0;
};

// The rate of decrease is the mean factor per iteration over at most this many of the
// latest iterations: a damped step rarely falls evenly from one iteration to the next.
constexpr int RATE_ITERATIONS = 3;

// largest: the largest scaled difference of each iteration of the run so far, oldest first
// (not empty). A rate estimate beyond the cap is the cap's.
RemainingIterations remaining_iterations(const std::vector<double>& largest, int max_iterations);

// After an iteration: "run 1 of 4, subsidy 0.7, iteration 3: |W2-W| 36.1/21 |R2-R| ...; 1.4 s per
// iteration; about 5 more (7.0 s) at the current rate of decrease".
std::string iteration_line(const ProgressRun& run, const IterationRecord& iteration, double seconds,
                           const RemainingIterations& remaining);
// After the run: how it ended, after how many iterations, in how long.
std::string run_end_line(const ProgressRun& run, const RunSummary& summary, double seconds);

// 0.4 s, 12 s, 3 min 20 s, 2 h 05 min.
std::string duration_text(double seconds);
