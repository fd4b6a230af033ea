// One complete model run (equilibrium loop, transfers, children, moments) for
// the sweep value of run 0..3 (0.7 up to 0.9999999999999999), its report lines written to a scratch file.
// Counters: equilibrium iterations and how often a simulated person met a
// next-capital or transfer entry of -1 (index 0 used instead).
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "app/output_file.h"
#include "model/run/run_sequence.h"

namespace {

void full_run(benchmark::State& state) {
    double sweep = 0.7; // accumulated as the program does
    for (int run = 0; run < state.range(0); ++run) sweep = sweep + 0.1;
    RunSummary summary;
    for (auto _ : state) {
        OutputFile report;
        open_output_file(report, "bench_full_run_report.txt", "report file");
        std::stringstream progress; // keep the progress messages off the benchmark's output
        std::streambuf* saved = std::cout.rdbuf(progress.rdbuf());
        summary = RunSummary{};
        backward_induction(sweep, RunSettings{}, report, summary);
        std::cout.rdbuf(saved);
    }
    std::remove("bench_full_run_report.txt.partial");
    state.counters["ge_iterations"] = summary.ge_iterations;
    state.counters["nan_iteration"] = summary.nan_iteration;
    state.counters["no_choice_fallbacks"] = static_cast<double>(summary.no_choice_fallbacks);
    state.counters["threads"] = omp_get_max_threads();
}

} // namespace

BENCHMARK(full_run)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1);
