/*
 * Solves the default model once with four threads and hands out the same mutable object on each
 * call.
 */
#include "tests/support/solved_model.h"

#include <omp.h>

#include "model/constants.h"
#include "model/run/run_settings.h"
#include "solver/backward_pass.h"
#include "solver/schooling.h"

SolvedModel& solved_model() {
    // Never deleted, so the reference stays valid until the process ends.
    static SolvedModel* model = [] {
        const Model model = build_model(Parameters{});
        auto* m = new SolvedModel{model, {}, model.start, 0.7, 4};
        // Restored after the pass, so later tests keep their own thread count.
        const int saved = omp_get_max_threads();
        omp_set_num_threads(m->threads);
        shape_retirement_arrays(m->storage);
        shape_working_age_arrays(m->storage);
        solve_backward_pass(m->model, m->storage, m->prices, 0);
        shape_schooling_arrays(m->storage);
        solve_schooling(m->model, m->storage, m->prices.interest_rate, m->subsidy, 0);
        omp_set_num_threads(saved);
        return m;
    }();
    return *model;
}
