// The first generation's lives under a solved model (one solve pass and the
// schooling stage at the starting prices), as every equilibrium iteration
// simulates them; run with OMP_NUM_THREADS set to compare thread counts:
//   OMP_NUM_THREADS=6 ./model_bench --benchmark_filter=simulation
#include <benchmark/benchmark.h>

#include <omp.h>

#include "model/model.h"
#include "model/storage.h"
#include "simulation/gen1_simulation.h"
#include "simulation/population_draws.h"
#include "solver/backward_pass.h"
#include "solver/schooling.h"

namespace {

struct SolvedForSimulation {
    Model model = build_model(Parameters{});
    ModelStorage storage;
    Population drawn;
    SolvedForSimulation() {
        shape_retirement_arrays(storage);
        shape_working_age_arrays(storage);
        shape_schooling_arrays(storage);
        solve_backward_pass(model, storage, model.start, 0);
        solve_schooling(model, storage, model.start.interest_rate, 0.7, 0);
        draw_gen1_population(model, drawn);
    }
};

void gen1_simulation(benchmark::State& state) {
    static const SolvedForSimulation solved;
    Population gen1;
    for (auto _ : state)
        benchmark::DoNotOptimize(simulate_gen1(solved.model, solved.storage, solved.model.start, 0.7,
                                               OwnerCapital::own_minus_business, solved.drawn, gen1));
    state.counters["threads"] = omp_get_max_threads();
}

} // namespace

BENCHMARK(gen1_simulation)->Unit(benchmark::kMillisecond);
