// Full-size timings of the solver stages, one iteration each, with the
// starting prices. Run: build with -DHOUSEHOLD_BENCH=ON, then
//   ./model_bench --benchmark_filter=. ; peak memory: /usr/bin/time -v ./model_bench
#include <benchmark/benchmark.h>

#include <omp.h>

#include "model/constants.h"
#include "model/model.h"
#include "model/storage.h"
#include "solver/backward_pass.h"
#include "solver/child_values.h"
#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"

namespace {

// The default parameters.
const Model& model() {
    static const Model m = build_model(Parameters{});
    return m;
}

ModelStorage& storage() {
    static ModelStorage st;
    return st;
}

const Prices kPrices = model().start;
constexpr double kSubsidy = 0.7;

void retirement_stage(benchmark::State& state) {
    shape_retirement_arrays(storage());
    for (auto _ : state)
        for (int p = AGE - 1; p >= RETIRE_AGE; --p) solve_retirement_age(model(), storage(), kPrices, 0, p);
    state.counters["threads"] = omp_get_max_threads();
}

void working_age_stage(benchmark::State& state) {
    shape_working_age_arrays(storage());
    for (auto _ : state)
        for (int age = RETIRE_AGE - 1; age >= 0; --age) solve_working_age(model(), storage(), kPrices, 0, age);
    state.counters["threads"] = omp_get_max_threads();
}

// Both stages above as the run calls them: each cell's life in one task.
void backward_pass_stage(benchmark::State& state) {
    shape_retirement_arrays(storage());
    shape_working_age_arrays(storage());
    for (auto _ : state) solve_backward_pass(model(), storage(), kPrices, 0);
    state.counters["threads"] = omp_get_max_threads();
}

void schooling_stage(benchmark::State& state) {
    shape_schooling_arrays(storage());
    for (auto _ : state) solve_schooling(model(), storage(), kPrices.interest_rate, kSubsidy, 0);
    state.counters["threads"] = omp_get_max_threads();
}

void child_values_stage(benchmark::State& state) {
    shape_schooling_arrays(storage()); // sized already after the schooling stage; the work does not depend on the values
    for (auto _ : state) benchmark::DoNotOptimize(child_values(model(), storage(), 0));
    state.counters["threads"] = omp_get_max_threads();
}

void parental_transfer_stage(benchmark::State& state) {
    std::vector<TransferOptions> transfer_work = make_transfer_work();
    for (auto _ : state) solve_parental_transfer(model(), storage(), transfer_work, kPrices, 0, VIVOS_AGE);
    state.counters["threads"] = omp_get_max_threads();
}

} // namespace

// In the order of a run: each stage reads what the one before it wrote.
BENCHMARK(retirement_stage)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(working_age_stage)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(backward_pass_stage)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(schooling_stage)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(child_values_stage)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(parental_transfer_stage)->Unit(benchmark::kSecond)->Iterations(1);
