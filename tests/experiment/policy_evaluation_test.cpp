// The policy-evaluation pass on the solved model: its parts add up to the stored
// schooling values; scaled consumption is the closed form of its parts; the
// closed-form equivalent is what a root-finder finds on the held evaluation; and the
// model re-solved at a scale is worth at least what the held allocations are.
#include "experiment/policy_evaluation.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <vector>

#include "experiment/consumption_equivalent.h"
#include "solver/backward_pass.h"
#include "solver/schooling.h"
#include "solver/solution_views.h"
#include "tests/support/solved_model.h"

namespace {

// States across every ability cell, own and family capital and school taste.
std::vector<InitialState> spread_states() {
    std::vector<InitialState> states;
    for (int cell = 0; cell < ABILITY_CELLS; ++cell)
        for (int own = 0; own < CAP; own += 5)
            states.push_back({cell, own, (own * 7 + cell) % CAP, (cell + own) % SHOCK, (cell * 3 + own) % SHOCK});
    return states;
}

double stored_value(const SolvedModel& s, const InitialState& at) {
    return school_choice_at(s.storage, s.model.sp, 0, at.ability_cell, at.own, at.family, at.cc, at.ce).value;
}

bool close(double a, double b, double relative) {
    return a == b || std::fabs(a - b) <= relative * std::fmax(1.0, std::fabs(b));
}

TEST(PolicyEvaluation, ThePartsAddUpToTheStoredValueForEverySchool) {
    SolvedModel& s = solved_model();
    const std::vector<InitialState> states = spread_states();
    const std::vector<ValueParts> parts = evaluate_policies(s.model, s.storage, s.prices, s.subsidy, states);
    int chosen[3] = {0, 0, 0};
    for (std::size_t i = 0; i < states.size(); ++i) {
        const InitialState& at = states[i];
        ++chosen[school_choice_at(s.storage, s.model.sp, 0, at.ability_cell, at.own, at.family, at.cc, at.ce).edu];
        const ValueParts& p = parts[i];
        ASSERT_TRUE(close(p.utility + p.taste + p.constant, stored_value(s, at), 1e-12))
            << "cell " << at.ability_cell << " own " << at.own << " family " << at.family << ": "
            << p.utility + p.taste + p.constant << " vs " << stored_value(s, at);
        // A life has its working periods and the first retirement period, discounted,
        // unless nothing was affordable on its way (a constant in the value).
        ASSERT_TRUE(p.periods > 1.0 || p.constant != 0.0) << p.periods;
    }
    for (int edu = 0; edu < 3; ++edu) EXPECT_GT(chosen[edu], 0) << "no state chooses education " << edu;
}

// The held allocations' value with u(s*c) summed period by period is the closed form
// s^(1 - sigma)*U + u(s)*D + T + C of the parts at s = 1.
TEST(PolicyEvaluation, TheHeldValueAtAScaleIsTheClosedFormOfTheParts) {
    SolvedModel& s = solved_model();
    std::vector<InitialState> states = spread_states();
    states.resize(400);
    const std::vector<ValueParts> parts = evaluate_policies(s.model, s.storage, s.prices, s.subsidy, states);
    const std::vector<ValueParts> scaled = evaluate_policies(s.model, s.storage, s.prices, s.subsidy, states, 1.04);
    for (std::size_t i = 0; i < states.size(); ++i) {
        const double summed = scaled[i].utility + scaled[i].taste + scaled[i].constant;
        ASSERT_TRUE(close(held_value(parts[i], 1.04, s.model.utility), summed, 1e-12)) << i;
        ASSERT_EQ(scaled[i].periods, parts[i].periods);
    }
}

// A group's held equivalent: the closed form against TOMS 748 on the held
// evaluation summed with u(s*c) itself.
TEST(PolicyEvaluation, TheClosedFormIsTheRootOfTheHeldEvaluation) {
    SolvedModel& s = solved_model();
    std::vector<InitialState> states = spread_states();
    states.resize(300);
    const std::vector<ValueParts> parts = evaluate_policies(s.model, s.storage, s.prices, s.subsidy, states);
    double own = 0.0;
    ValueParts mean;
    for (std::size_t i = 0; i < states.size(); ++i) {
        own += stored_value(s, states[i]);
        mean.utility += parts[i].utility;
        mean.periods += parts[i].periods;
        mean.taste += parts[i].taste;
        mean.constant += parts[i].constant;
    }
    const double n = static_cast<double>(states.size());
    own /= n;
    mean = {mean.utility / n, mean.periods / n, mean.taste / n, mean.constant / n};
    const double target = own + 0.002; // a reform worth two thousandths of a util more on average
    const double closed = scale_on_line(mean, 1.0, own, target, s.model.utility);
    const auto held_minus_target = [&](double scale) {
        const std::vector<ValueParts> at = evaluate_policies(s.model, s.storage, s.prices, s.subsidy, states, scale);
        double sum = 0.0;
        for (const ValueParts& p : at) sum += p.utility + p.taste + p.constant;
        return sum / n - target;
    };
    std::uintmax_t iterations = 60;
    const auto bracket = boost::math::tools::toms748_solve(held_minus_target, 1.0, 1.5,
                                                           boost::math::tools::eps_tolerance<double>(40), iterations);
    const double found = 0.5 * (bracket.first + bracket.second);
    EXPECT_GT(closed, 1.0);
    EXPECT_NEAR(closed, found, 1e-9);
}

// The households re-solved with consumption scaled: each value is at least what the
// baseline's allocations give at that scale (re-optimising can only help), and is the
// closed form of the re-solved policies' own parts.
TEST(PolicyEvaluation, ReSolvedAtAScaleEveryValueIsAtLeastTheHeldOne) {
    SolvedModel& s = solved_model();
    std::vector<InitialState> states = spread_states();
    const std::vector<ValueParts> held = evaluate_policies(s.model, s.storage, s.prices, s.subsidy, states);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(s.threads);
    for (const double scale : {0.97, 1.06}) {
        Parameters p = s.model.parameters;
        p.preferences.consumption_scale = scale;
        const Model scaled = build_model(p);
        ModelStorage st;
        shape_retirement_arrays(st);
        shape_working_age_arrays(st);
        solve_backward_pass(scaled, st, s.prices, 0);
        shape_schooling_arrays(st);
        solve_schooling(scaled, st, s.prices.interest_rate, s.subsidy, 0);
        const std::vector<ValueParts> own = evaluate_policies(scaled, st, s.prices, s.subsidy, states);
        int better = 0;
        for (std::size_t i = 0; i < states.size(); ++i) {
            const InitialState& at = states[i];
            const double value =
                school_choice_at(st, scaled.sp, 0, at.ability_cell, at.own, at.family, at.cc, at.ce).value;
            ASSERT_TRUE(close(held_value(own[i], scale, s.model.utility), value, 1e-12)) << i;
            const double kept = held_value(held[i], scale, s.model.utility);
            ASSERT_GE(value, kept - 1e-12 * std::fabs(kept)) << "scale " << scale << " state " << i;
            better += value > kept + 1e-12 * std::fabs(kept);
        }
        EXPECT_GT(better, 0) << "the taste shocks should make some re-optimised choice differ";
    }
    omp_set_num_threads(saved);
}

} // namespace
