#include "model/run_model.h"

#include <cmath>
#include <iostream>

#include "model/constants.h"
#include "report/moments.h"
#include "simulation/gen2_simulation.h"
#include "simulation/person_period_step.h"
#include "simulation/population_draws.h"
#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"

namespace {

constexpr double WAGE_TOLERANCE = 21.0;
constexpr double TAX_TOLERANCE = 0.0001;
const double INTEREST_TOLERANCE = 0.001 * static_cast<double>(R_ORIGINAL); // 0.00021699999272823333

void print_age(int period) { std::cout << "Processing age = " << period * 5 + 20 << std::endl; }

// Retirement periods 16 down to 9, working periods 8 down to 0, then schooling.
void solve_pass(const ModelStages& stages, const ShockProcesses& sp, ModelStorage& storage, const Prices& prices,
                double sweep, int iter) {
    const SolverPrices solver_prices{prices.wage, prices.interest_rate};
    std::cout << "Iteration : " << iter << std::endl;
    std::cout << "Processing Retirement age" << std::endl;
    stages.shape_retirement(storage);
    for (int period = AGE - 1; period >= RETIRE_AGE; --period) {
        print_age(period);
        stages.retirement_age(sp, storage, solver_prices, iter, period);
    }
    std::cout << "Processing Working age" << std::endl;
    stages.shape_working_age(storage);
    for (int age = RETIRE_AGE - 1; age >= 0; --age) {
        print_age(age);
        stages.working_age(sp, storage, solver_prices, iter, age);
    }
    std::cout << "start schooling decision" << std::endl;
    stages.shape_schooling(storage);
    stages.schooling(sp, storage, prices.interest_rate, sweep, iter);
}

bool are_numbers(const PriceUpdate& p) { return !std::isnan(p.W2) && !std::isnan(p.R2) && !std::isnan(p.TAX2); }

} // namespace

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
    s.write_moments = [](std::ostream& out, const Population& gen1, const Population& gen2, const ModelStorage& storage,
                         const ShockProcesses& sp) {
        std::vector<double> initial_values;
        initial_values.reserve(gen1.size());
        for (const PersonRecord& person : gen1) initial_values.push_back(initial_value_at(storage, sp, person));
        write_moment_report(out, gen1, gen2, initial_values);
    };
    return s;
}

int backward_induction(double sweep, ReportFile& report, RunSummary& summary, const ModelStages& stages) {
    const ShockProcesses sp = build_shock_processes();
    ModelStorage storage;
    Population drawn = make_population();
    stages.draw_gen1(sp, drawn);
    Population gen1 = make_population();

    // The starting values make the first test fail, so at least one iteration runs.
    PriceUpdate updated{21000.0, static_cast<double>(R_ORIGINAL), 0.0};
    Prices prices{0.0, 0.0, 1.0};
    // Strict tests; a difference that is not a number compares false and ends the loop.
    while (std::fabs(updated.W2 - prices.wage) > WAGE_TOLERANCE ||
           std::fabs(updated.R2 - prices.interest_rate) > INTEREST_TOLERANCE ||
           std::fabs(updated.TAX2 - prices.tax_rate) > TAX_TOLERANCE) {
        prices = {updated.W2, updated.R2, updated.TAX2};
        for (int iter = 0; iter < ITER; ++iter) solve_pass(stages, sp, storage, prices, sweep, iter);

        std::cout << "start simulation" << std::endl;
        const Gen1Result simulated = stages.simulate_gen1(sp, storage, prices, sweep, drawn, gen1);
        summary.no_choice_fallbacks += simulated.no_choice_fallbacks;
        updated = stages.update_prices(simulated.aggregates);
        write_price_line(report.stream, updated);
        check_report(report);
        ++summary.ge_iterations;
        if (summary.nan_iteration == 0 && !are_numbers(updated)) summary.nan_iteration = summary.ge_iterations;
    }

    // After the loop the stages use the prices the final policies were solved with.
    const SolverPrices final_prices{prices.wage, prices.interest_rate};
    std::cout << "start parental transfer" << std::endl;
    std::vector<TransferOptions> transfer_work = stages.make_transfer_work();
    for (int period = VIVOS_AGE; period <= VIVOS_AGE; ++period) {
        print_age(period);
        stages.parental_transfer(sp, storage, transfer_work, final_prices, 0, period);
    }
    std::vector<int> transfer_idx(num_id, 0);
    summary.no_choice_fallbacks += stages.apply_transfers(storage, sp, transfer_work, gen1, transfer_idx);

    std::cout << "Simulate the second generation" << std::endl;
    Population gen2 = make_population();
    summary.no_choice_fallbacks +=
        stages.simulate_gen2(sp, storage, final_prices.wage, final_prices.interest_rate, gen1, transfer_idx, gen2);

    std::cout << "finish simulation, start moment calculation" << std::endl;
    stages.write_moments(report.stream, gen1, gen2, storage, sp);
    check_report(report);
    std::cout << "finish moment calculation" << std::endl;
    return 0; // storage, transfers and populations are released here
}

int run_sweep(ReportFile& report, const ModelStages& stages) {
    int status = 0;
    for (double x = 0.7; 1.0 >= x; x = x + 0.1) {
        RunSummary summary;
        backward_induction(x, report, summary, stages);
        if (summary.nan_iteration != 0) {
            std::cerr.precision(16); // 0.7, 0.7999999999999999, ..., 0.9999999999999999
            std::cerr << "household_model: the run with subsidy " << x << " did not reach an equilibrium: its "
                      << "prices stopped being numbers at iteration " << summary.nan_iteration
                      << ", so its moments are not an equilibrium" << std::endl;
            status = 2;
        }
    }
    return status;
}
