/*
 * Runs the household model once per subsidy and reports which runs failed to reach an equilibrium.
 * Within a run, prices go to a backward solution over the life cycle, the solution to a simulated
 * first generation, and its aggregates to updated prices, until the price method says to stop. The
 * transfers, the second generation and the moments then work from the storage and population left
 * by the last iteration. Each stage is called through a ModelStages record, so the order is fixed
 * here and the economics stay outside. A sweep may also hand one run's settled prices to the next
 * as its start.
 */
#include "model/run_model.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

#include "model/constants.h"
#include "model/output_error.h"
#include "model/price_iteration.h"
#include "model/results_files.h"
#include "simulation/gen2_simulation.h"
#include "simulation/person_period_step.h"
#include "simulation/population_draws.h"
#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"

namespace {

// One progress line on standard output; a line that cannot be written ends the program.
template <typename... Parts>
void progress(const Parts&... parts) {
    (std::cout << ... << parts) << std::endl;
    // std::endl has flushed by now, so a failed write shows up at this line rather than at a later
    // one.
    if (!std::cout) throw output_error("cannot write progress messages to", "standard output", errno);
}

// Periods are five years long and period 0 is age 20, so period 9 prints 65 and period 16 prints
// 100.
void print_age(int period) { progress("Processing age = ", period * 5 + 20); }

// Retirement periods 16 down to 9, working periods 8 down to 0, then schooling.
void solve_pass(const ModelStages& stages, const ShockProcesses& sp, ModelStorage& storage, const Prices& prices,
                double sweep, int iter) {
    progress("Iteration : ", iter);
    progress("Processing Retirement age");
    stages.shape_retirement(storage);
    // Periods run from last to first because a period's choices depend on the value of the one
    // after it, which must already be in storage.
    for (int period = AGE - 1; period >= RETIRE_AGE; --period) {
        print_age(period);
        stages.retirement_age(sp, storage, prices, iter, period);
    }
    progress("Processing Working age");
    stages.shape_working_age(storage);
    for (int age = RETIRE_AGE - 1; age >= 0; --age) {
        print_age(age);
        stages.working_age(sp, storage, prices, iter, age);
    }
    progress("start schooling decision");
    stages.shape_schooling(storage);
    // The only stage of the pass that receives the subsidy, and of the prices it gets the interest
    // rate alone.
    stages.schooling(sp, storage, prices.interest_rate, sweep, iter);
}

// The shortest text that reads back to the same double (0.7, 0.7999999999999999).
std::string exact(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice and the
    // error code needs no test. to_chars writes no terminating null, hence the string is built
    // from the end pointer.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// The three conditions are tested independently, and a run that settled on numbers prints nothing.
// The not-a-number message depends on nan_iteration, not on the reason the loop ended.
void warn_not_an_equilibrium(double subsidy, const RunSummary& summary, int max_iterations) {
    if (summary.ended == LoopEnd::cycle) {
        // The repeating prices were never solved, so they belong to the iteration after the last:
        // with 12 iterations done and a cycle length of 2, iteration 13 would repeat iteration 11.
        const int iteration = summary.ge_iterations + 1;
        std::cerr << "household_model: the run with subsidy " << exact(subsidy) << " is caught in a cycle: the prices "
                  << "in force at iteration " << iteration << " would repeat those of iteration "
                  << iteration - summary.cycle_length << " (cycle length " << summary.cycle_length << ", step "
                  << exact(summary.cycle_step) << "), so it stopped without settling and its moments are not an "
                  << "equilibrium" << std::endl;
    }
    if (summary.nan_iteration != 0)
        std::cerr << "household_model: the run with subsidy " << exact(subsidy) << " did not reach an equilibrium: its "
                  << "prices stopped being numbers at iteration " << summary.nan_iteration
                  << ", so its moments are not an equilibrium" << std::endl;
    if (summary.ended == LoopEnd::iteration_cap) {
        const Prices& p = summary.prices;
        const Prices& u = summary.updated;
        std::cerr << "household_model: the run with subsidy " << exact(subsidy) << " stopped at the cap of "
                  << max_iterations << " iterations without settling: last price differences |W2 - wage| = "
                  << exact(std::fabs(u.wage - p.wage)) << ", |R2 - interest rate| = "
                  << exact(std::fabs(u.interest_rate - p.interest_rate)) << ", |TAX2 - tax rate| = "
                  << exact(std::fabs(u.tax_rate - p.tax_rate)) << ", so its moments are not an equilibrium" << std::endl;
    }
}

} // namespace

// Every entry needs a function here, since calling an empty std::function throws.
ModelStages model_stages() {
    ModelStages s;
    s.shape_retirement = shape_retirement_arrays;
    s.shape_working_age = shape_working_age_arrays;
    s.shape_schooling = shape_schooling_arrays;
    s.retirement_age = solve_retirement_age;
    s.working_age = solve_working_age;
    s.schooling = solve_schooling;
    s.draw_gen1 = draw_gen1_population;
    s.simulate_gen1 = simulate_gen1;
    s.update_prices = update_prices;
    s.make_transfer_work = make_transfer_work;
    s.parental_transfer = solve_parental_transfer;
    s.apply_transfers = apply_transfers;
    s.simulate_gen2 = simulate_gen2;
    s.compute_moments = [](const Population& gen1, const Population& gen2, const ModelStorage& storage,
                           const ShockProcesses& sp) {
        // Filled in the order of gen1, so that entry i belongs to person i.
        std::vector<double> initial_values;
        initial_values.reserve(gen1.size());
        for (const PersonRecord& person : gen1) initial_values.push_back(initial_value_at(storage, sp, person));
        return compute_moments(gen1, gen2, initial_values);
    };
    return s;
}

int backward_induction(double sweep, const RunSettings& settings, OutputFile& report, RunSummary& summary,
                       const ModelStages& stages) {
    const ShockProcesses sp = build_shock_processes();
    ModelStorage storage;
    Population drawn = make_population();
    stages.draw_gen1(sp, drawn);
    // Outlives the loop: after the last iteration it holds the lives that the transfers and the
    // second generation build on.
    Population gen1 = make_population();

    // The method returns the start first, then the next prices in force or why the loop stops.
    const PriceMethod method = price_method(settings);
    // Created anew for each run, so a step shrunk in one run does not carry over to the next.
    PriceIterationState state = start_price_iteration(method, settings.start_prices);
    std::vector<PricePoint> history;
    Prices prices{};
    Prices updated{};
    for (;;) {
        const NextPrices next = next_prices(history, method, state);
        // Stopping comes before any solving, so prices, updated, storage and gen1 all still belong
        // to the last completed iteration.
        if (next.stop) {
            summary.ended = next.ended;
            summary.cycle_length = next.cycle_length;
            summary.cycle_step = next.step;
            break;
        }
        prices = next.prices;
        for (int iter = 0; iter < ITER; ++iter) solve_pass(stages, sp, storage, prices, sweep, iter);

        progress("start simulation");
        const Gen1Result simulated =
            stages.simulate_gen1(sp, storage, prices, sweep, settings.owner_capital, drawn, gen1);
        // Summed over all equilibrium iterations, not just the last; the two later stages add
        // their own counts.
        summary.no_choice_fallbacks += simulated.no_choice_fallbacks;
        updated = stages.update_prices(simulated.aggregates);
        write_price_line(report.stream, updated); // the raw update, damped or not
        check_output_file(report);
        // The history grows before the next call of next_prices, which judges the newest point,
        // and before the path record below, which tests history.back(). The counter also rises
        // first, so records number from 1.
        history.push_back({prices, updated});
        ++summary.ge_iterations;
        summary.path.push_back({summary.ge_iterations, prices, updated, simulated.aggregates,
                                all_tests_met(history.back()), next.step, next.from});
        // Accelerated prices whose update is not a number are refused, and the run goes on.
        if (summary.nan_iteration == 0 && !are_numbers(updated) && next.from != PricesFrom::accelerated)
            summary.nan_iteration = summary.ge_iterations;
    }
    summary.prices = prices;
    summary.updated = updated;

    // After the loop the stages use the prices the final policies were solved with.
    progress("start parental transfer");
    std::vector<TransferOptions> transfer_work = stages.make_transfer_work();
    for (int period = VIVOS_AGE; period <= VIVOS_AGE; ++period) {
        print_age(period);
        stages.parental_transfer(sp, storage, transfer_work, prices, 0, period);
    }
    // Written by apply_transfers and read by simulate_gen2, so these two calls must keep their
    // order.
    std::vector<int> transfer_idx(num_id, 0);
    summary.no_choice_fallbacks += stages.apply_transfers(storage, sp, transfer_work, gen1, transfer_idx);

    progress("Simulate the second generation");
    Population gen2 = make_population();
    summary.no_choice_fallbacks +=
        stages.simulate_gen2(sp, storage, prices, gen1, transfer_idx, gen2);

    progress("finish simulation, start moment calculation");
    summary.moments = stages.compute_moments(gen1, gen2, storage, sp);
    write_moment_lines(report.stream, summary.moments);
    check_output_file(report);
    progress("finish moment calculation");
    return 0; // storage, transfers and populations are released here
}

int run_sweep(const std::vector<double>& subsidies, const RunSettings& settings, OutputFile& report,
              ResultsFiles* results, const ModelStages& stages) {
    int status = 0;
    RunSettings run_settings = settings;
    if (settings.start == StartChoice::previous) { // until a run settles
        run_settings.start = StartChoice::model;
        run_settings.start_prices = model_start_prices();
    }
    for (std::size_t run = 0; run < subsidies.size(); ++run) {
        // A fresh summary for each run, because backward_induction adds to its counters and
        // appends to its path without clearing them.
        RunSummary summary;
        backward_induction(subsidies[run], run_settings, report, summary, stages);
        if (summary.nan_iteration != 0 || summary.ended != LoopEnd::settled) {
            warn_not_an_equilibrium(subsidies[run], summary, settings.max_iterations);
            // Stays 2 even if later runs settle; the sweep itself goes on.
            status = 2;
        }
        // Written before the start prices change below, so the results carry the settings this run
        // really used.
        if (results != nullptr)
            write_run_results(*results, static_cast<int>(run) + 1, subsidies[run], run_settings, summary);
        // Tests the caller's settings, because run_settings.start no longer says previous. A run
        // that fails to settle leaves the start alone: if run 1 settles and run 2 hits the cap,
        // run 3 starts from run 1's prices.
        if (settings.start == StartChoice::previous && summary.ended == LoopEnd::settled && summary.nan_iteration == 0) {
            run_settings.start = StartChoice::given;
            run_settings.start_prices = summary.prices;
        }
    }
    return status;
}
