/*
 * Fills the record of stages with the solver and simulation functions that do the work, so that a
 * run reaches them through the record's members. The moments alone need an adapter: their stage is
 * handed the model, both populations and the storage, while the function behind it takes ready
 * initial values and the welfare shift.
 */
#include "program_base/model_stages.h"

#include "report/moments.h"
#include "simulation/gen1_simulation.h"
#include "simulation/gen2_simulation.h"
#include "simulation/person_period_step.h"
#include "simulation/population_draws.h"
#include "simulation/price_update.h"
#include "solver/backward_pass.h"
#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"

ModelStages model_stages() {
    ModelStages s;
    s.shape_retirement = shape_retirement_arrays;
    s.shape_working_age = shape_working_age_arrays;
    s.shape_schooling = shape_schooling_arrays;
    s.retirement_age = solve_retirement_age;
    s.working_age = solve_working_age;
    s.backward_pass = solve_backward_pass; // in their place: one task per cell's life
    s.schooling = solve_schooling;
    s.draw_gen1 = draw_gen1_population;
    s.simulate_gen1 = simulate_gen1;
    s.update_prices = update_prices;
    s.make_transfer_work = make_transfer_work;
    s.parental_transfer = solve_parental_transfer;
    s.apply_transfers = apply_transfers;
    s.simulate_gen2 = simulate_gen2;
    // Welfare reads each person's schooling value at the state it starts life in.
    s.compute_moments = [](const Model& model, const Population& gen1, const Population& gen2,
                           const ModelStorage& storage) {
        // One value per person in gen1's order, so entry i belongs to gen1[i].
        std::vector<double> initial_values;
        initial_values.reserve(gen1.size());
        for (const PersonRecord& person : gen1) initial_values.push_back(initial_value_at(storage, model, person));
        // This names the free function, not the record's member of the same name, so the stage
        // does not call itself.
        return compute_moments(gen1, gen2, initial_values, model.parameters.welfare.shift);
    };
    return s;
}
