// The estimation's phases on a planted model through the same interface as the
// real one (no arrays): moments linear in two free parameters, one of them a
// float and one a double. Its standard errors equal the linear model's closed
// form; a run stopped at a planted evaluation and resumed from its log ends
// with the same estimate, bit for bit; penalised runs never count as a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "estimation/estimation_run.h"
#include "program_base/moment_names.h"
#include "tests/support/test_files.h"

namespace {

// Moments 0, 1 and 2 (share_no_college, share_college, share_elite) move with
// theta = (discount factor, base of the college aid, in thousands): m = c + B theta.
constexpr double C[3] = {0.1, 0.9, -0.2};
constexpr double B[3][2] = {{0.5, 0.02}, {-0.3, 0.05}, {0.2, -0.01}};

// The draws' part of moment k under a seed offset: fixed for one offset (common random numbers).
double noise(int k, int seed_offset) {
    const unsigned mixed = (static_cast<unsigned>(seed_offset) * 2654435761u) ^ (static_cast<unsigned>(k) * 40503u);
    return ((mixed >> 8) % 1000) / 1000.0 - 0.5;
}

struct PlantedModel {
    int calls = 0;
    double noise_scale = 0;    // of the draws' part of every moment
    double third_scale = 1;    // the third moment in other units (an income, say)
    int stop_after = -1;       // throw a PlantedStop at this call
    double settles_below = 2;  // a discount factor at or above it does not settle
    bool noise_grows = false;  // the draws' part in proportion to the discount factor over its start, 0.75

    ModelEvaluation evaluation() {
        return [this](const Parameters& p, const Prices*) {
            if (calls++ == stop_after) throw PlantedStop{};
            const double theta[2] = {static_cast<double>(p.preferences.discount_factor),
                                     p.college_aid.base_college / 1000.0};
            ModelOutcome out;
            out.iterations = 1;
            out.ended = theta[0] < settles_below ? LoopEnd::settled : LoopEnd::iteration_cap;
            for (int k = 0; k < 3; ++k)
                out.moments[k] = (C[k] + B[k][0] * theta[0] + B[k][1] * theta[1] +
                                  noise_scale * (noise_grows ? theta[0] / 0.75 : 1.0) *
                                      noise(k, p.simulation.seed_offset)) *
                                 (k == 2 ? third_scale : 1.0);
            return out;
        };
    }
    struct PlantedStop {};
};

// The targets the linear model makes at theta0 = (0.8, 7.0), moved by a little so the fit is not exact.
EstimationSettings planted_settings() {
    EstimationSettings s;
    const ParameterField* discount = find_parameter("preferences.discount_factor");
    const ParameterField* aid = find_parameter("college_aid.base_college");
    s.free = {{"preferences.discount_factor", discount, static_cast<double>(0.75f), static_cast<double>(0.6f),
               static_cast<double>(0.95f)},
              {"college_aid.base_college", aid, 6500.0, 5000.0, 9000.0}};
    const double se[3] = {0.01, 0.02, 0.005};
    const double shift[3] = {0.003, -0.004, 0.001};
    for (int k = 0; k < 3; ++k)
        s.targets.push_back({k, C[k] + B[k][0] * 0.8 + B[k][1] * 7.0 + shift[k], se[k], 1.0 / (se[k] * se[k]), k + 2});
    s.observations = 3000; // S = 6000 / 3000 = 2
    s.max_evaluations = 60;
    s.xtol_rel = 1e-10;
    s.ftol_abs = 0;
    return s;
}

TEST(PlantedEstimation, StandardErrorsOfALinearModelAreTheClosedForm) {
    EstimationSettings s = planted_settings();
    // Weights that are not the inverse covariance, so that the whole sandwich counts.
    s.targets[0].weight = 3.0e3;
    s.targets[1].weight = 1.0e3;
    s.targets[2].weight = 5.0e4;
    PlantedModel model;
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    const EstimationResult result = run_estimation(s, evaluator);

    // G = B in the model's units (the aid in units, not thousands); W and Sigma diagonal:
    // V = (1 + 1/S) A^-1 M A^-1 with A = G'WG and M = G'W Sigma W G, by hand for 2 x 2.
    double g[3][2], w[3], sigma[3];
    for (int k = 0; k < 3; ++k) {
        g[k][0] = B[k][0];
        g[k][1] = B[k][1] / 1000.0;
        w[k] = s.targets[k].weight;
        sigma[k] = s.targets[k].standard_error * s.targets[k].standard_error;
    }
    double a[2][2] = {}, m[2][2] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) {
                a[i][j] += g[k][i] * w[k] * g[k][j];
                m[i][j] += g[k][i] * w[k] * sigma[k] * w[k] * g[k][j];
            }
    const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double inv[2][2] = {{a[1][1] / det, -a[0][1] / det}, {-a[1][0] / det, a[0][0] / det}};
    double v[2][2] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l) v[i][j] += inv[i][k] * m[k][l] * inv[l][j];
    const double S = 2.0;
    for (const StepErrors& step : result.steps) {
        ASSERT_TRUE(step.given) << step.problem;
        for (int j = 0; j < 2; ++j) {
            const double closed_form = std::sqrt((1.0 + 1.0 / S) * v[j][j]);
            // The differences are of float-rounded points of an exactly linear model.
            EXPECT_NEAR(step.standard_errors[j], closed_form, 1e-6 * closed_form) << "parameter " << j;
        }
    }
    EXPECT_LT(result.agreement, 1e-6);
    // The estimate minimises the weighted squares: a local search ends near the least-squares point.
    EXPECT_EQ(result.estimate.phase, "local 1");
}

TEST(PlantedEstimation, OptimalWeightsOfMomentsInVeryDifferentUnitsGiveTheClosedForm) {
    EstimationSettings s = planted_settings();
    s.weighting = WeightingKind::optimal;
    s.seed_offsets = 8;
    PlantedModel model;
    model.noise_scale = 0.01;
    model.third_scale = 1e8;
    for (Target& t : s.targets) t.weight = 1.0;
    s.targets[2].value *= 1e8;
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    const EstimationResult result = run_estimation(s, evaluator);

    // Sigma = S times the draws' covariance over offsets 1..8; V = (1 + 1/S) (G' Sigma^-1 G)^-1, G = B in the units.
    const double S = 2.0, unit[3] = {1.0, 1.0, 1e8};
    double mean[3] = {}, sigma[3][3] = {}, g[3][2];
    for (int k = 0; k < 3; ++k) {
        for (int o = 1; o <= 8; ++o) mean[k] += 0.01 * noise(k, o) * unit[k] / 8;
        g[k][0] = B[k][0] * unit[k];
        g[k][1] = B[k][1] / 1000.0 * unit[k];
    }
    for (int o = 1; o <= 8; ++o)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sigma[i][j] += S * (0.01 * noise(i, o) * unit[i] - mean[i]) * (0.01 * noise(j, o) * unit[j] - mean[j]) / 7;
    Eigen::Matrix3d sigma_matrix;
    Eigen::Matrix<double, 3, 2> g_matrix;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) sigma_matrix(i, j) = sigma[i][j];
        for (int j = 0; j < 2; ++j) g_matrix(i, j) = g[i][j];
    }
    const Eigen::Matrix2d v = (1.0 + 1.0 / S) * (g_matrix.transpose() * sigma_matrix.inverse() * g_matrix).inverse();
    for (const StepErrors& step : result.steps) {
        ASSERT_TRUE(step.given) << step.problem;
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(step.standard_errors[j], std::sqrt(v(j, j)), 1e-5 * std::sqrt(v(j, j))) << "parameter " << j;
    }
    ASSERT_TRUE(result.j.ok);
    EXPECT_EQ(result.j.degrees, 1);
    EXPECT_DOUBLE_EQ(result.j.value, result.estimate.objective / 1.5);
}

// Where the draws' spread grows with a parameter, the standard errors take the
// moments' covariance at the estimate, not at the start the weights came from:
// with every moment's spread scaled by r = theta0 / 0.75, Sigma and V scale by r^2.
TEST(PlantedEstimation, OptimalWeightsTakeTheStandardErrorsCovarianceAtTheEstimate) {
    EstimationSettings s = planted_settings();
    s.weighting = WeightingKind::optimal;
    s.seed_offsets = 8;
    std::array<EstimationResult, 2> results;
    for (const bool at_estimate : {false, true}) {
        s.covariance_at_estimate = at_estimate;
        PlantedModel model;
        model.noise_scale = 0.01;
        model.noise_grows = true;
        Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
        results[at_estimate] = run_estimation(s, evaluator);
        // covariance, start, the search, (the covariance at the estimate,) two Jacobians of four
        EXPECT_EQ(model.calls, 8 + 1 + results[at_estimate].searches[0].evaluations + (at_estimate ? 8 : 0) + 8);
    }
    EXPECT_EQ(results[0].estimate.used, results[1].estimate.used); // the same weights, the same search
    const double r = results[1].estimate.used[0] / 0.75;
    ASSERT_GT(std::fabs(r - 1.0), 0.01);
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(results[0].steps[step].given && results[1].steps[step].given);
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(results[1].steps[step].standard_errors[j], r * results[0].steps[step].standard_errors[j],
                        1e-9 * results[0].steps[step].standard_errors[j])
                << "step " << step << ", parameter " << j;
    }
}

TEST(PlantedEstimation, JStatisticOfTwoDegreesHasTheExponentialTail) {
    // Chi-square with 2 degrees of freedom: P(X > x) = exp(-x/2); J = objective/(1 + 1/S).
    const JStatistic j = j_statistic(3.0, 2.0, 5, 3);
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.degrees, 2);
    EXPECT_DOUBLE_EQ(j.value, 2.0);
    EXPECT_NEAR(j.p_value, std::exp(-1.0), 1e-14);
    EXPECT_FALSE(j_statistic(3.0, 2.0, 3, 3).ok); // exactly identified: no test
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs the estimation with a log; the planted model stops it at call stop_after when given.
EstimationResult logged_run(const EstimationSettings& s, const std::string& log_path, bool resume, PlantedModel& model) {
    EvaluationLog log(log_path, resume, s.identity, "planted");
    Evaluator evaluator(s, model.evaluation(), &log, nullptr);
    return run_estimation(s, evaluator);
}

TEST(PlantedEstimation, ResumedAfterAStopEndsWithTheSameEstimate) {
    EstimationSettings s = planted_settings();
    s.identity = "planted-1";
    s.sobol_points = 6;
    s.local_searches = 2;
    TempDir dir;
    PlantedModel whole;
    const EstimationResult uninterrupted = logged_run(s, dir.at("whole.sqlite"), false, whole);
    ASSERT_GT(whole.calls, 20);

    for (int stop : {0, 7, whole.calls - 3}) { // the first, a Sobol point, a Jacobian evaluation
        const std::string path = dir.at("stopped_" + std::to_string(stop) + ".sqlite");
        PlantedModel stopped;
        stopped.stop_after = stop;
        EXPECT_THROW(logged_run(s, path, false, stopped), PlantedModel::PlantedStop);
        // A new estimation over the log is refused, and so is another estimation's resume.
        PlantedModel unused;
        EXPECT_THROW(logged_run(s, path, false, unused), LogRefused);
        EstimationSettings other = s;
        other.identity = "planted-2";
        EXPECT_THROW(logged_run(other, path, true, unused), LogRefused);
        EXPECT_EQ(unused.calls, 0);

        PlantedModel resumed;
        const EstimationResult result = logged_run(s, path, true, resumed);
        EXPECT_EQ(resumed.calls, whole.calls - stop) << "only the evaluations not logged run, stop " << stop;
        EXPECT_EQ(result.estimate.phase, uninterrupted.estimate.phase);
        EXPECT_EQ(result.estimate.sequence, uninterrupted.estimate.sequence);
        EXPECT_TRUE(same_bits(result.estimate.objective, uninterrupted.estimate.objective));
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(same_bits(result.estimate.used[j], uninterrupted.estimate.used[j]));
            EXPECT_TRUE(same_bits(result.steps[1].standard_errors[j], uninterrupted.steps[1].standard_errors[j]));
        }
    }
    // A log whose evaluations were asked at other points is not replayed as if it were this one's.
    EstimationSettings moved = s;
    moved.free[0].start = static_cast<double>(0.76f);
    PlantedModel unused;
    EXPECT_THROW(logged_run(moved, dir.at("whole.sqlite"), true, unused), EstimationFailure);
}

TEST(PlantedEstimation, RunsThatDoNotSettleAreNeverAFit) {
    EstimationSettings s = planted_settings();
    s.penalty = 1e6;
    PlantedModel model;
    model.settles_below = 0.79; // the least-squares point lies beyond: the search meets the penalty
    std::vector<EvaluationRecord> seen;
    Evaluator evaluator(s, model.evaluation(), nullptr, [&](const EvaluationRecord& r) { seen.push_back(r); });
    const EstimationResult result = run_estimation(s, evaluator);
    int penalised = 0;
    for (const EvaluationRecord& r : seen)
        if (r.used[0] >= 0.79) {
            ++penalised;
            EXPECT_EQ(r.status, NOT_SETTLED);
            EXPECT_EQ(r.objective, 1e6);
        }
    EXPECT_GT(penalised, 0);
    EXPECT_TRUE(result.estimate.fit());
    EXPECT_LT(result.estimate.used[0], 0.79);
    // At the estimate, close below the edge, the wider step reaches the runs that do not settle.
    EXPECT_FALSE(result.steps[1].given);
    EXPECT_NE(result.steps[1].problem.find("is not-settled"), std::string::npos) << result.steps[1].problem;
}

} // namespace

namespace {

void copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

EstimationResult phase_run(const EstimationSettings& s, const std::string& path, bool resume,
                           const PhaseSelection& selection, int* calls = nullptr) {
    EvaluationLog log(path, resume, s.identity, "planted");
    PlantedModel model;
    Evaluator evaluator(s, model.evaluation(), &log, nullptr);
    const EstimationResult result = run_estimation(s, evaluator, selection);
    if (calls != nullptr) *calls = model.calls;
    return result;
}

// The phases run apart, each in a copy of the log, and gathered by merging the copies
// give the estimate of one run bit for bit; a local search missing at the gathering is named.
TEST(PlantedEstimation, PhasesRunApartAndMergedGiveTheEstimateOfOneRun) {
    using Kind = PhaseSelection::Kind;
    EstimationSettings s = planted_settings();
    s.identity = "planted-phases";
    s.sobol_points = 7;
    s.local_searches = 2;
    s.start_from_previous = true;
    TempDir dir;
    PlantedModel whole;
    const EstimationResult one_run = logged_run(s, dir.at("whole.sqlite"), false, whole);

    const std::string main = dir.at("main.sqlite");
    phase_run(s, main, false, {Kind::start});
    std::vector<std::string> chunks;
    for (int c = 0; c < 3; ++c) {
        chunks.push_back(dir.at("sobol_" + std::to_string(c) + ".sqlite"));
        copy_file(main, chunks.back());
        int calls = 0;
        phase_run(s, chunks.back(), true, {Kind::sobol, c, 3, 0}, &calls);
        EXPECT_EQ(calls, c == 0 ? 3 : 2) << "chunk " << c << " runs its own points only";
    }
    {
        EvaluationLog log(main, true, s.identity, "planted");
        for (const std::string& chunk : chunks) log.merge(chunk);
        EXPECT_EQ(log.merge(chunks[0]), 0) << "a second merge adds nothing";
    }
    std::vector<std::string> searches;
    for (int k = 1; k <= 2; ++k) {
        searches.push_back(dir.at("local_" + std::to_string(k) + ".sqlite"));
        copy_file(main, searches.back());
        phase_run(s, searches.back(), true, {Kind::local, 0, 1, k});
    }
    {
        EvaluationLog log(main, true, s.identity, "planted");
        log.merge(searches[0]);
    }
    try {
        phase_run(s, main, true, {Kind::finish});
        ADD_FAILURE() << "gathered without the second local search";
    } catch (const EstimationFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "the local searches 2 of 2 have not run to their end: there is no estimate until they have");
    }
    {
        EvaluationLog log(main, true, s.identity, "planted");
        log.merge(searches[1]);
    }
    const EstimationResult gathered = phase_run(s, main, true, {Kind::finish});
    EXPECT_EQ(gathered.estimate.phase, one_run.estimate.phase);
    EXPECT_EQ(gathered.estimate.sequence, one_run.estimate.sequence);
    EXPECT_TRUE(same_bits(gathered.estimate.objective, one_run.estimate.objective));
    for (int j = 0; j < 2; ++j) EXPECT_TRUE(same_bits(gathered.steps[0].standard_errors[j], one_run.steps[0].standard_errors[j]));
    EvaluationLog a(dir.at("whole.sqlite"), true, s.identity, "planted"), b(main, true, s.identity, "planted");
    const std::vector<EvaluationRecord> ra = a.in_phase_order(), rb = b.in_phase_order();
    ASSERT_EQ(ra.size(), rb.size());
    for (std::size_t i = 0; i < ra.size(); ++i) {
        EXPECT_EQ(ra[i].phase, rb[i].phase);
        EXPECT_EQ(ra[i].sequence, rb[i].sequence);
        EXPECT_TRUE(same_bits(ra[i].objective, rb[i].objective));
    }
}

} // namespace
