// The checks beside an estimate: a parameter that rests on one moment, a targeted moment
// no parameter moves and steps whose standard errors disagree are flagged (status 2)
// with a line each; a stated standard error far from the model's own sampling gets a
// line without a flag.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/estimation/planted_model.h"

namespace {

using namespace planted;

bool flagged(const Diagnostics& d, const std::string& check, const std::string& name) {
    for (const Check& c : d.checks)
        if (c.check == check && (c.parameter == name || c.moment == name) && c.beyond) return true;
    return false;
}

// The planted model with B changed: which parameter moves which moment.
struct Moved {
    const char* what;
    void (*change)(Model&);
    const char* check;
    const char* name;
    std::string line;
};

TEST(EstimationDiagnostics, APlantedParameterOnOneMomentAndAZeroRowAreFlagged) {
    const Moved cases[] = {
        {"the aid moves only share_college",
         [](Model& m) {
             for (int k = 1; k < M; ++k) m.b[k][1] = 0;
         },
         "largest_information_share", "college_aid.base_college",
         "college_aid.base_college rests on the single moment share_college at the steps 0.01 and 0.02: 100 % of "
         "its information (bound 90 %); its derivative is 2e-05 and 2e-05 at the two steps"},
        {"no parameter moves welfare", [](Model& m) { m.b[3][0] = m.b[3][1] = 0; }, "nonzero_derivatives", "welfare",
         "the targeted moment welfare has a zero row in the Jacobian at the steps 0.01 and 0.02: no free parameter "
         "moves it"},
    };
    for (const Moved& c : cases) {
        SCOPED_TRACE(c.what);
        EstimationSettings s = settings();
        Model model;
        c.change(model);
        Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
        const EstimationResult result = run_estimation(s, evaluator);
        ASSERT_TRUE(result.steps[0].given && result.steps[1].given); // the standard errors are there, and flagged
        EXPECT_EQ(result.diagnostics.flagged(), 2); // at both steps
        EXPECT_TRUE(flagged(result.diagnostics, c.check, c.name));
        ASSERT_EQ(result.diagnostics.lines.size(), 1u);
        EXPECT_EQ(result.diagnostics.lines[0].substr(0, c.line.size()), c.line);
    }
    // Unchanged, nothing is flagged.
    EstimationSettings s = settings();
    Model model;
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    const EstimationResult result = run_estimation(s, evaluator);
    EXPECT_EQ(result.diagnostics.flagged(), 0);
    EXPECT_TRUE(result.diagnostics.lines.empty());
}

// Two steps with the planted G and standard errors given by hand.
std::array<StepErrors, 2> given_steps(const std::vector<double>& first, const std::vector<double>& second) {
    std::array<StepErrors, 2> steps;
    Model model;
    for (int s = 0; s < 2; ++s) {
        steps[s].relative_step = s == 0 ? 0.01 : 0.02;
        steps[s].given = steps[s].jacobian_known = true;
        steps[s].jacobian = jacobian(model);
        steps[s].standard_errors = s == 0 ? first : second;
        steps[s].covariance = Eigen::MatrixXd::Identity(P, P);
        steps[s].changed_people = {3, 4};
    }
    return steps;
}

TEST(EstimationDiagnostics, StepsThatDisagreeAreFlaggedAndStatedErrorsFarFromTheModelsGetALine) {
    const EstimationSettings s = settings();
    Eigen::MatrixXd weights = Eigen::MatrixXd::Zero(M, M), sigma = Eigen::MatrixXd::Zero(M, M);
    for (int k = 0; k < M; ++k) {
        weights(k, k) = s.targets[k].weight;
        sigma(k, k) = s.targets[k].standard_error * s.targets[k].standard_error;
    }
    // The second parameter's standard errors 20 % apart, the first's 10 % (1/10, the bound's
    // own double: at the bound, not beyond it).
    const Diagnostics apart = diagnose(s, given_steps({9.0, 8.0}, {10.0, 10.0}), weights, true, sigma, false);
    EXPECT_EQ(apart.flagged(), 1);
    EXPECT_FALSE(flagged(apart, "steps_agreement", "preferences.discount_factor"));
    EXPECT_TRUE(flagged(apart, "steps_agreement", "college_aid.base_college"));
    EXPECT_EQ(apart.lines, std::vector<std::string>{"the standard errors of college_aid.base_college differ by 20 % "
                                                    "between the steps 0.01 and 0.02 (bound 10 %)"});
    // The model's own sampling of share_incorp (the second target) 10 times the stated standard error's, of
    // welfare 2.5 times below it; the others as stated.
    sigma(1, 1) *= 100;
    sigma(3, 3) /= 6.25;
    const Diagnostics simulated = diagnose(s, given_steps({1.0, 1.0}, {1.0, 1.0}), weights, true, sigma, true);
    EXPECT_EQ(simulated.flagged(), 0);
    EXPECT_EQ(simulated.lines,
              (std::vector<std::string>{
                  "the stated standard error of share_incorp is 10 times below the model's own sampling at the "
                  "estimate (bound 2 times)",
                  "the stated standard error of welfare is 2.5 times above the model's own sampling at the estimate "
                  "(bound 2 times)"}));
    // Without the simulated covariance there is nothing to compare.
    EXPECT_TRUE(diagnose(s, given_steps({1.0, 1.0}, {1.0, 1.0}), weights, true, sigma, false).lines.empty());
}

// A parameter's information shared equally by two moments names the first of them;
// one that moves no moment has no share, and is flagged for it.
TEST(EstimationDiagnostics, TheFirstLargestShareIsNamedAndAParameterMovingNothingIsFlagged) {
    const EstimationSettings s = settings();
    const Eigen::MatrixXd weights = Eigen::MatrixXd::Identity(M, M);
    std::array<StepErrors, 2> steps = given_steps({1.0, 1.0}, {1.0, 1.0});
    for (StepErrors& step : steps) {
        step.jacobian.col(0) << 0.0, 0.5, 0.0, 0.5;
        step.jacobian.col(1).setZero();
    }
    const Diagnostics d = diagnose(s, steps, weights, false, weights, false);
    int shares = 0;
    for (const Check& c : d.checks) {
        if (c.check != "largest_information_share") continue;
        ++shares;
        if (c.parameter == s.free[0].name) {
            EXPECT_EQ(c.moment, moment_names()[s.targets[1].moment]) << "step " << c.step;
            EXPECT_EQ(c.value, 0.5);
            EXPECT_FALSE(c.beyond);
        } else {
            EXPECT_TRUE(std::isnan(c.value));
            EXPECT_TRUE(c.beyond) << "step " << c.step;
        }
    }
    EXPECT_EQ(shares, 4);
    EXPECT_TRUE(flagged(d, "largest_information_share", s.free[1].name));
    const std::string line = s.free[1].name + " moves no targeted moment at the steps 0.01 and 0.02";
    EXPECT_NE(std::find(d.lines.begin(), d.lines.end(), line), d.lines.end()) << line;
}

} // namespace
