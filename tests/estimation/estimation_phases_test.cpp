// The estimation's phases on the planted model: the Sobol sample and the starts of the
// local searches, penalised runs kept out of the estimate and the Jacobian, the finish
// step's phases, a stopped run resumed from its log, phases run apart and merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "estimation/sobol_points.h"
#include "tests/estimation/planted_model.h"
#include "tests/support/test_files.h"

namespace {

using namespace planted;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The Sobol sequence after its origin: the middle of the box, then (3/4, 1/4), (1/4, 3/4), (3/8, 3/8).
TEST(EstimationPhases, SobolSampleStartsAfterTheOrigin) {
    const EstimationSettings s = settings();
    const std::vector<std::vector<double>> points = sobol_points(s.free, 4);
    const double unit[4][2] = {{0.5, 0.5}, {0.75, 0.25}, {0.25, 0.75}, {0.375, 0.375}};
    ASSERT_EQ(points.size(), 4u);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) {
            const FreeParameter& f = s.free[j];
            EXPECT_EQ(points[i][j], f.lower + unit[i][j] * (f.upper - f.lower)) << "point " << i << ", parameter " << j;
        }
}

// Each local search starts at its own Sobol fit, the k-th best for the k-th search.
TEST(EstimationPhases, LocalSearchesStartFromTheBestFitsInOrder) {
    EstimationSettings s = settings();
    s.sobol_points = 9;
    s.local_searches = 3;
    Model model;
    model.settles_below = 0.9; // the sample's points above it are not fits and start no search
    std::vector<EvaluationRecord> seen;
    Evaluator evaluator(s, model.evaluation(), nullptr, [&](const EvaluationRecord& r) { seen.push_back(r); });
    run_estimation(s, evaluator);
    std::vector<EvaluationRecord> sample;
    for (const EvaluationRecord& r : seen)
        if (r.phase == "sobol" && r.fit()) sample.push_back(r);
    ASSERT_GT(sample.size(), 3u);
    ASSERT_LT(sample.size(), 9u);
    std::stable_sort(sample.begin(), sample.end(),
                     [](const EvaluationRecord& a, const EvaluationRecord& b) { return a.objective < b.objective; });
    for (int k = 1; k <= 3; ++k) {
        const auto first = std::find_if(seen.begin(), seen.end(), [&](const EvaluationRecord& r) {
            return r.phase == "local " + std::to_string(k);
        });
        ASSERT_NE(first, seen.end());
        for (int j = 0; j < P; ++j) // through the unit cube and back
            EXPECT_NEAR(first->requested[j], sample[k - 1].requested[j], 1e-12 * sample[k - 1].requested[j])
                << "local " << k << ", parameter " << j;
    }
}

// With a penalty below every fit's objective, a penalised run would win if it could;
// it is never the estimate, and a Jacobian point that is one gives no standard errors.
TEST(EstimationPhases, PenalisedRunsAreNeverTheEstimateNorAJacobianPoint) {
    for (const LoopEnd unsettled : {LoopEnd::iteration_cap, LoopEnd::cycle, LoopEnd::not_a_number}) {
        EstimationSettings s = settings();
        s.penalty = 1e-12;
        Model model;
        model.settles_below = 0.79; // the least-squares point (0.8...) lies beyond
        model.unsettled = unsettled;
        std::vector<EvaluationRecord> seen;
        Evaluator evaluator(s, model.evaluation(), nullptr, [&](const EvaluationRecord& r) { seen.push_back(r); });
        const EstimationResult result = run_estimation(s, evaluator);
        int penalised = 0;
        for (const EvaluationRecord& r : seen)
            if (r.used[0] >= 0.79) {
                ++penalised;
                EXPECT_EQ(r.status, NOT_SETTLED);
                EXPECT_EQ(r.ended, loop_end_name(unsettled));
                EXPECT_EQ(r.objective, 1e-12);
            }
        EXPECT_GT(penalised, 0);
        EXPECT_TRUE(result.estimate.fit());
        EXPECT_LT(result.estimate.used[0], 0.79);
        EXPECT_GT(result.estimate.objective, 1e-12);
        // Close below the edge, the wider step reaches the runs that do not settle.
        EXPECT_FALSE(result.steps[1].given);
        EXPECT_FALSE(result.steps[1].jacobian_known);
        EXPECT_NE(result.steps[1].problem.find("is not-settled"), std::string::npos) << result.steps[1].problem;
    }
}

// Each NLopt stop is named by its criterion and code; none is called a success.
TEST(EstimationPhases, LocalSearchStopsAreNamedAsNLoptGivesThem) {
    const std::pair<int, std::string> stops[] = {
        {1, "ended without naming a criterion (NLopt 1)"},
        {3, "stopped at ftol_abs: an improvement below it (NLopt 3)"},
        {4, "stopped at xtol_rel: a step below it (NLopt 4)"},
        {5, "stopped at the evaluation cap (max_evaluations) (NLopt 5)"},
        {-4, "stopped by roundoff (NLopt -4)"},
        {-1, "failed (NLopt -1)"}};
    for (const auto& [code, text] : stops) EXPECT_EQ(stop_text(code), text);
    // The planted search's own stop, as summary.csv gives it.
    EstimationSettings s = settings();
    s.max_evaluations = 7;
    Model model;
    Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
    EXPECT_EQ(run_estimation(s, evaluator).searches[0].stopped, stop_text(5));
}

TEST(EstimationPhases, PenaltyReasonNamesHowTheLoopEnded) {
    const EstimationSettings s = settings();
    EvaluationRecord r;
    r.status = NOT_SETTLED;
    r.iterations = 60;
    const std::pair<LoopEnd, std::string> ends[] = {
        {LoopEnd::cycle, "the equilibrium loop ended in a cycle"},
        {LoopEnd::iteration_cap, "the equilibrium loop reached its iteration cap, 60 iterations"},
        {LoopEnd::not_a_number, "a price stopped being a number"}};
    for (const auto& [end, text] : ends) {
        r.ended = loop_end_name(end);
        EXPECT_EQ(penalty_reason(s, r), text);
    }
    r.status = NOT_FINITE;
    r.ended = "settled";
    r.moments[moment(2)] = std::nan("");
    EXPECT_EQ(penalty_reason(s, r), "the targeted moment mean_income_worker is not a number");
}

// Where the draws' spread grows with a parameter, the standard errors take the
// moments' covariance at the estimate, not at the start the weights came from:
// with every moment's spread scaled by r = theta_0 / 0.75, Sigma and V scale by r^2.
TEST(EstimationPhases, OptimalWeightsTakeTheStandardErrorsCovarianceAtTheEstimate) {
    EstimationSettings s = settings();
    s.weighting = WeightingKind::optimal;
    std::array<EstimationResult, 2> results;
    for (const bool at_estimate : {false, true}) {
        s.covariance = at_estimate ? SandwichCovariance::estimate : SandwichCovariance::start;
        Model model;
        model.noise_scale = 0.01;
        model.noise_grows = true;
        Evaluator evaluator(s, model.evaluation(), nullptr, nullptr);
        results[at_estimate] = run_estimation(s, evaluator);
        const EstimationResult& r = results[at_estimate];
        // covariance, start, the search, the polish, (the covariance at the estimate,) two Jacobians
        // of four points, the profiles' points beyond the Jacobian's
        EXPECT_EQ(model.calls, s.seed_offsets + 1 + r.searches[0].evaluations + r.polish.evaluations +
                                   (at_estimate ? s.seed_offsets : 0) + 8 + 4 * P);
        EXPECT_EQ(r.j_weights, at_estimate ? "estimate" : "start");
    }
    EXPECT_EQ(results[0].estimate.used, results[1].estimate.used); // the same weights, the same search
    const double r = results[1].estimate.used[0] / 0.75;
    ASSERT_GT(std::fabs(r - 1.0), 0.01);
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(results[0].steps[step].given && results[1].steps[step].given);
        for (int j = 0; j < P; ++j)
            EXPECT_NEAR(results[1].steps[step].standard_errors[j], r * results[0].steps[step].standard_errors[j],
                        1e-9 * results[0].steps[step].standard_errors[j])
                << "step " << step << ", parameter " << j;
    }
    // J at the estimate's weights, whose draws are r times wider: J / r^2.
    EXPECT_NEAR(results[1].j.value, results[0].j.value / (r * r), 1e-9 * results[0].j.value);
}

// Starting from previous prices: a phase's first evaluation from the start's, each
// next one from its phase's latest settled one, a point near another from that one's.
TEST(EstimationPhases, EachEvaluationStartsFromThePricesItFollows) {
    EstimationSettings s = settings();
    s.start_from_previous = true;
    Model model;
    const ModelEvaluation planted = model.evaluation();
    std::vector<std::optional<Prices>> starts;
    const ModelEvaluation recording = [&](const Parameters& p, const Prices* start) {
        starts.push_back(start == nullptr ? std::nullopt : std::optional<Prices>(*start));
        return planted(p, start);
    };
    Evaluator evaluator(s, recording, nullptr, nullptr);
    const EvaluationRecord first = evaluator.evaluate("start", 0, {static_cast<double>(0.75f), 6500.0});
    const EvaluationRecord a = evaluator.evaluate("local 1", 0, {static_cast<double>(0.7f), 6000.0});
    evaluator.evaluate("local 1", 1, {static_cast<double>(0.8f), 7000.0});
    evaluator.evaluate("jacobian", 0, {static_cast<double>(0.9f), 8000.0}, 0, &a);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_FALSE(starts[0]);
    const auto same = [](const std::optional<Prices>& p, const Prices& q) {
        return p && p->wage == q.wage && p->interest_rate == q.interest_rate && p->tax_rate == q.tax_rate;
    };
    EXPECT_TRUE(same(starts[1], first.prices)) << "the phase's first: the start's";
    EXPECT_TRUE(same(starts[2], a.prices)) << "the phase's latest settled";
    EXPECT_TRUE(same(starts[3], a.prices)) << "the point it lies near";
}

// A covariance run at the estimate that does not settle leaves the moments' covariance
// there unknown: no standard errors, no J, and the reason, naming the run.
TEST(EstimationPhases, ACovarianceRunAtTheEstimateThatFailsGivesNoStandardErrors) {
    EstimationSettings s = settings();
    s.weighting = WeightingKind::optimal;
    s.covariance = SandwichCovariance::estimate;
    Model model;
    model.noise_scale = 0.01;
    const ModelEvaluation planted = model.evaluation();
    const float start = static_cast<float>(s.free[0].start);
    const ModelEvaluation failing = [&](const Parameters& p, const Prices* prices) {
        ModelOutcome out = planted(p, prices);
        if (p.simulation.seed_offset == 3 && p.preferences.discount_factor != start) out.ended = LoopEnd::cycle;
        return out;
    };
    Evaluator evaluator(s, failing, nullptr, nullptr);
    const EstimationResult r = run_estimation(s, evaluator);
    ASSERT_NE(r.estimate.used[0], static_cast<double>(start));
    EXPECT_FALSE(r.have_sigma);
    EXPECT_FALSE(r.j.ok);
    for (const StepErrors& step : r.steps) {
        EXPECT_FALSE(step.given);
        EXPECT_TRUE(step.jacobian_known);
        EXPECT_EQ(step.problem.rfind("the covariance run at the estimate with seed offset 3 is ", 0), 0u) << step.problem;
    }
}

// Runs the estimation with a log; the planted model stops it at call stop_at when given.
EstimationResult logged_run(const EstimationSettings& s, const std::string& log_path, bool resume, Model& model,
                            const PhaseSelection& selection = PhaseSelection{},
                            std::vector<EvaluationRecord>* seen = nullptr) {
    EvaluationLog log(log_path, resume, s.identity, "planted");
    Evaluator evaluator(s, model.evaluation(), &log, [&](const EvaluationRecord& r) {
        if (seen != nullptr) seen->push_back(r);
    });
    return run_estimation(s, evaluator, selection);
}

TEST(EstimationPhases, ResumedAfterAStopEndsWithTheSameEstimate) {
    EstimationSettings s = settings();
    s.identity = "planted-1";
    s.sobol_points = 6;
    s.local_searches = 2;
    TempDir dir;
    Model whole;
    const EstimationResult uninterrupted = logged_run(s, dir.at("whole.sqlite"), false, whole);
    ASSERT_GT(whole.calls, 40);

    // The first, a Sobol point, a polish point, a Jacobian evaluation (one whose choices are
    // logged), a profile point.
    const int polish_point = 1 + 6 + uninterrupted.searches[0].evaluations + uninterrupted.searches[1].evaluations + 2;
    ASSERT_GT(uninterrupted.polish.evaluations, 2);
    for (int stop : {0, 7, polish_point, whole.calls - 4 * P - 3, whole.calls - 2}) {
        const std::string path = dir.at("stopped_" + std::to_string(stop) + ".sqlite");
        Model stopped;
        stopped.stop_at = stop;
        EXPECT_THROW(logged_run(s, path, false, stopped), Stop);
        // A new estimation over the log is refused, and so is another estimation's resume.
        Model unused;
        EXPECT_THROW(logged_run(s, path, false, unused), LogRefused);
        EstimationSettings other = s;
        other.identity = "planted-2";
        EXPECT_THROW(logged_run(other, path, true, unused), LogRefused);
        EXPECT_EQ(unused.calls, 0);

        Model resumed;
        const EstimationResult result = logged_run(s, path, true, resumed);
        EXPECT_EQ(resumed.calls, whole.calls - stop) << "only the evaluations not logged run, stop " << stop;
        EXPECT_EQ(result.estimate.phase, uninterrupted.estimate.phase);
        EXPECT_EQ(result.estimate.sequence, uninterrupted.estimate.sequence);
        EXPECT_TRUE(same_bits(result.estimate.objective, uninterrupted.estimate.objective));
        for (int j = 0; j < P; ++j) {
            EXPECT_TRUE(same_bits(result.estimate.used[j], uninterrupted.estimate.used[j]));
            EXPECT_TRUE(same_bits(result.steps[1].standard_errors[j], uninterrupted.steps[1].standard_errors[j]));
            // The choices of the Jacobian's points come back from the log.
            for (int step = 0; step < 2; ++step)
                EXPECT_EQ(result.steps[step].changed_people[j], uninterrupted.steps[step].changed_people[j]);
        }
        ASSERT_EQ(result.profiles.size(), uninterrupted.profiles.size());
        for (std::size_t i = 0; i < result.profiles.size(); ++i)
            EXPECT_TRUE(same_bits(result.profiles[i].record.objective, uninterrupted.profiles[i].record.objective));
    }
    // A log whose evaluations were asked at other points is not replayed as if it were this one's.
    EstimationSettings moved = s;
    moved.free[0].start = static_cast<double>(0.76f);
    Model unused;
    EXPECT_THROW(logged_run(moved, dir.at("whole.sqlite"), true, unused), EstimationFailure);
}

void copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

EstimationResult phase_run(const EstimationSettings& s, const std::string& path, const PhaseSelection& selection,
                           int* calls = nullptr, std::vector<EvaluationRecord>* seen = nullptr) {
    Model model;
    model.noise_scale = 0.01;
    const EstimationResult result = logged_run(s, path, selection.kind != PhaseSelection::Kind::start, model,
                                               selection, seen);
    if (calls != nullptr) *calls = model.calls;
    return result;
}

// The phases run apart, each in a copy of the log, and gathered by merging the copies
// give the estimate of one run bit for bit; a local search missing at the gathering is
// named; the gathering makes the polish, the covariance runs at the estimate, the
// Jacobian and the profiles, in this order, and nothing before them.
TEST(EstimationPhases, PhasesRunApartAndMergedGiveTheEstimateOfOneRun) {
    using Kind = PhaseSelection::Kind;
    EstimationSettings s = settings();
    s.identity = "planted-phases";
    s.sobol_points = 7;
    s.local_searches = 2;
    s.start_from_previous = true;
    s.covariance = SandwichCovariance::simulated;
    TempDir dir;
    Model whole;
    whole.noise_scale = 0.01;
    const EstimationResult one_run = logged_run(s, dir.at("whole.sqlite"), false, whole);

    const std::string main = dir.at("main.sqlite");
    phase_run(s, main, {Kind::start});
    std::vector<std::string> chunks;
    for (int c = 0; c < 3; ++c) {
        chunks.push_back(dir.at("sobol_" + std::to_string(c) + ".sqlite"));
        copy_file(main, chunks.back());
        int calls = 0;
        phase_run(s, chunks.back(), {Kind::sobol, c, 3, 0}, &calls);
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
        phase_run(s, searches.back(), {Kind::local, 0, 1, k});
    }
    {
        EvaluationLog log(main, true, s.identity, "planted");
        log.merge(searches[0]);
    }
    try {
        phase_run(s, main, {Kind::finish});
        ADD_FAILURE() << "gathered without the second local search";
    } catch (const EstimationFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "the local searches 2 of 2 have not run to their end: there is no estimate until they have");
    }
    {
        EvaluationLog log(main, true, s.identity, "planted");
        log.merge(searches[1]);
    }
    std::vector<EvaluationRecord> seen;
    const EstimationResult gathered = phase_run(s, main, {Kind::finish}, nullptr, &seen);
    std::vector<std::string> made; // the phases the gathering made, each once in the order it made them
    for (const EvaluationRecord& r : seen)
        if (!r.replayed && (made.empty() || made.back() != r.phase)) made.push_back(r.phase);
    EXPECT_EQ(made, (std::vector<std::string>{"polish", "covariance at estimate", "jacobian", "profile"}));
    int at_estimate = 0;
    for (const EvaluationRecord& r : seen) at_estimate += r.phase == "covariance at estimate";
    EXPECT_EQ(at_estimate, s.seed_offsets);
    ASSERT_TRUE(gathered.sigma_simulated);

    EXPECT_EQ(gathered.estimate.phase, one_run.estimate.phase);
    EXPECT_EQ(gathered.estimate.sequence, one_run.estimate.sequence);
    EXPECT_TRUE(same_bits(gathered.estimate.objective, one_run.estimate.objective));
    for (int j = 0; j < P; ++j)
        EXPECT_TRUE(same_bits(gathered.steps[0].standard_errors[j], one_run.steps[0].standard_errors[j]));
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
