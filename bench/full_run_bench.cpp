// One complete model run (equilibrium loop, transfers, children, moments) for
// the subsidy of run 0..3 (0.7 up to 0.9999999999999999), with an observer that
// keeps its lines. Counters: equilibrium iterations and how often a simulated
// person met a next-capital or transfer entry of -1 (index 0 used instead).
#include <benchmark/benchmark.h>

#include <omp.h>

#include "model/run/run_sequence.h"
#include "program_base/model_stages.h"

namespace {

void full_run(benchmark::State& state) {
    double subsidy = 0.7; // accumulated as the program does
    for (int run = 0; run < state.range(0); ++run) subsidy = subsidy + 0.1;
    RunObserver quiet;
    quiet.progress = quiet.warning = [](const std::string&) {};
    quiet.iteration_done = [](const IterationRecord&) {};
    quiet.moments_done = [](const Moments&) {};
    const ModelStages stages = model_stages();
    RunSummary summary;
    for (auto _ : state) {
        summary = RunSummary{};
        backward_induction(subsidy, Parameters{}, RunSettings{}, stages, quiet, summary);
    }
    state.counters["ge_iterations"] = summary.ge_iterations;
    state.counters["nan_iteration"] = summary.nan_iteration;
    state.counters["no_choice_fallbacks"] = static_cast<double>(summary.no_choice_fallbacks);
    state.counters["threads"] = omp_get_max_threads();
}

} // namespace

BENCHMARK(full_run)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1);
