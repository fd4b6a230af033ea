// The model solved in process for an estimation: the objective is exactly zero
// at the model's own moments (the same seed offset), and a run that reuses the
// arrays and populations of an earlier run at other parameters gives the bits
// of a run of its own. The equilibrium tolerances are opened wide so that each
// run settles in its first iteration: one solve pass per evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "estimation/evaluator.h"
#include "program_base/in_process_model.h"
#include "program_base/model_stages.h"
#include "program_base/moment_names.h"
#include "program_base/parameter_file.h"
#include "program_base/results_table.h"
#include "tests/support/test_files.h"

namespace {

const char* const BASE =
    "[simulation]\npopulation = 600\n"
    "[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\ntax_tolerance = 1e12\n";

TEST(InProcessModel, ObjectiveIsZeroAtItsOwnMomentsAndReusedArraysChangeNoBit) {
    TempDir dir;
    std::ofstream(dir.at("base.toml")) << BASE;
    Parameters base;
    ASSERT_EQ(apply_parameter_file(dir.at("base.toml"), base), "");
    const RunSettings run;
    const ModelEvaluation reused = in_process_model(0.7, run, model_stages());
    const ModelOutcome own = reused(base, nullptr);
    ASSERT_EQ(own.ended, LoopEnd::settled);

    // Every finite moment a target, written as moments.csv writes it.
    std::string targets = "moment,value,standard_error\n";
    int targeted = 0;
    for (int k = 0; k < MOMENT_COUNT; ++k)
        if (std::isfinite(own.moments[k])) {
            targets += moment_names()[k] + "," + csv_number(own.moments[k]) + ",0.5\n";
            ++targeted;
        }
    ASSERT_GT(targeted, 20);
    std::ofstream(dir.at("targets.csv")) << targets;
    std::ofstream(dir.at("estimation.toml"))
        << "[model]\nparameters = \"base.toml\"\n"
           "[[free]]\nname = \"abilities.sd_employee\"\nlower = 0.3\nupper = 0.4\n"
           "[targets]\nfile = \"targets.csv\"\nobservations = 600\n";
    EstimationSettings settings;
    ASSERT_EQ(read_estimation_file(dir.at("estimation.toml"), settings), "");
    Evaluator evaluator(settings, reused, nullptr, nullptr);
    const EvaluationRecord at_start = evaluator.evaluate("start", 0, {settings.free[0].start});
    EXPECT_EQ(at_start.status, FIT);
    EXPECT_EQ(at_start.objective, 0.0);

    // Another parameter set in the arrays the start run left, against a model evaluation of its own;
    // the deviation of ability moves the grids and the draws, so neither may be kept from the run before.
    const EvaluationRecord moved = evaluator.evaluate("local 1", 0, {0.38});
    const ModelOutcome fresh = in_process_model(0.7, run, model_stages())(evaluator.parameters_at(moved.used), nullptr);
    EXPECT_EQ(std::memcmp(moved.moments.data(), fresh.moments.data(), sizeof fresh.moments), 0);
    EXPECT_GT(moved.objective, 0.0);
}

} // namespace
