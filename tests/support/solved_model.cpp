#include "tests/support/solved_model.h"

#include <omp.h>

#include "model/constants.h"
#include "model/run/run_settings.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"

SolvedModel& solved_model() {
    static SolvedModel* model = [] {
        const Model model = build_model(Parameters{});
        auto* m = new SolvedModel{model, {}, model.start, 0.7, 4};
        const int saved = omp_get_max_threads();
        omp_set_num_threads(m->threads);
        shape_retirement_arrays(m->storage);
        for (int p = AGE - 1; p >= RETIRE_AGE; --p) solve_retirement_age(m->model, m->storage, m->prices, 0, p);
        shape_working_age_arrays(m->storage);
        for (int a = RETIRE_AGE - 1; a >= 0; --a) solve_working_age(m->model, m->storage, m->prices, 0, a);
        shape_schooling_arrays(m->storage);
        solve_schooling(m->model, m->storage, m->prices.interest_rate, m->subsidy, 0);
        omp_set_num_threads(saved);
        return m;
    }();
    return *model;
}
