// The slot-screened joint search against the literal double scan, bit for bit, on both
// paths [exact:slots]; entries and cash where no bound may be used [exact:safety].
#include "solver/search/joint_search.h"

#include <gtest/gtest.h>

#include "tests/solver/search/kernel_checks.h"
#include "tests/solver/search/search_inputs.h"

namespace {


// Both vectors are indexed by the capital grid, where index 6 is zero capital: ev is the
// continuation by next capital, cv the child value by transfer. Each row owns its vectors, so
// changing one shape leaves the others alone.
struct JointShape {
    const char* label;
    std::vector<double> ev;
    std::vector<double> cv;
};

// Takes v by value, so the caller's solved vector stays as it was and can seed several shapes. If
// an index is listed twice, the later entry wins.
std::vector<double> with(std::vector<double> v, std::initializer_list<std::pair<int, double>> entries) {
    for (const auto& e : entries) v[e.first] = e.second;
    return v;
}

// The slope starts at index 0, the largest debt, so index 6 already holds 6 * slope. A slope of
// 0.25 keeps every entry and sum exact in binary, while 0.1 rounds; the two equal-slope shapes
// differ only in that.
std::vector<double> linear(double slope) {
    std::vector<double> v(CAP);
    for (int j = 0; j < CAP; ++j) v[j] = slope * j;
    return v;
}

// The solve uses a discount of 1.0, and the scaling is applied to the finished values, so it
// shrinks the differences between transfers as well as their level.
std::vector<double> child_like(double income, const CrraUtility& utility) {
    std::vector<double> cv = solved_continuation(income, 0.217, 4, 1.0, utility);
    for (double& v : cv) v = v * 0.006000000052154064;
    return cv;
}

// Values that make the pairs (a, 0) (or (0, b)) worth `level` before the last rounding.
std::vector<double> ties_at(double cash, double level, double step, const CrraUtility& utility) {
    std::vector<double> v(CAP, 0.0);
    // Entry 6 + i offsets the utility left after i steps. With cash 25000, i = 0, 1, 2 leave
    // 25000, 15000 and 5000 and are filled; i = 3 would leave -5000, so its entry stays 0.
    // Infinite or NaN cash fills nothing. A nonzero step makes three repeating levels, so i = 2,
    // 5, 8 and so on share the top one.
    for (int i = 0; i < JOINT_CHOICES; ++i) {
        const double c = cash - CAP_STEP * i;
        if (c > 0 && std::isfinite(c)) v[6 + i] = (level - crra_utility(c, utility)) + step * (i % 3);
    }
    return v;
}

// Saving and giving worth most at zero: a peak of both at index 6, or a kink of the saving there.
std::vector<double> peak_at_zero(double slope) {
    std::vector<double> v(CAP);
    // Falls equally on both sides of index 6: with slope 0.05, indices 4 and 8 both hold -0.1.
    for (int j = 0; j < CAP; ++j) v[j] = -slope * std::abs(j - 6);
    return v;
}

// Built anew for each cash and utility, because the tie shapes cancel the utility of that exact
// cash.
std::vector<JointShape> planted_shapes(double cash, const CrraUtility& u) {
    const std::vector<double> ev = solved_continuation(60000.0, 0.217, 4, DEFAULT_DISCOUNT, u), cv = child_like(20000.0, u);
    std::vector<double> kinked = ev;
    // Above zero capital the continuation gains only 1e-9 a step, so more saving costs consumption
    // for almost no return. The entries up to index 6 keep their solved values.
    for (int j = 7; j < CAP; ++j) kinked[j] = ev[6] + 1e-9 * (j - 6);
    const std::vector<double> zero(CAP, 0.0);
    return {
        {"solved", ev, cv},
        {"flat", zero, zero},
        // Equal slopes: every pair of a slot is worth the same up to rounding, so the order decides.
        {"equal slopes", linear(0.1), linear(0.1)},
        {"equal slopes, exact", linear(0.25), linear(0.25)},
        {"saving only", linear(0.2), zero},
        {"giving only", zero, linear(0.2)},
        // Ties and near ties between slots: the saving rows, then the transfer column.
        {"saving ties", ties_at(cash, 4.0, 0.0, u), zero},
        {"saving near ties", ties_at(cash, 4.0, 1e-9, u), zero},
        {"giving ties", zero, ties_at(cash, -2.0, 0.0, u)},
        {"giving near ties", zero, ties_at(cash, -2.0, 1e-10, u)},
        {"peak at zero saving and giving", peak_at_zero(0.05), peak_at_zero(0.05)},
        {"steep peak at zero saving and giving", peak_at_zero(5.0), peak_at_zero(3.0)},
        {"kink at zero saving", kinked, cv},
        {"NaN and -inf continuations", with(ev, {{6, NAN}, {8, -INFINITY}, {40, NAN}}), with(cv, {{6, -INFINITY}, {7, NAN}})},
        {"+inf continuation", with(ev, {{20, INFINITY}}), cv},
        {"+inf child value", ev, with(cv, {{9, INFINITY}})},
        {"+inf against -inf", with(ev, {{7, -INFINITY}}), with(cv, {{6, INFINITY}})},
        {"huge child value", ev, with(cv, {{30, -1e300}})},
        {"sentinels", with(ev, {{6, INFEASIBLE_VALUE}, {7, NO_BUSINESS_VALUE}}), with(cv, {{6, INFEASIBLE_VALUE}})},
        {"all NaN", std::vector<double>(CAP, NAN), cv},
        {"just below the sentinel", std::vector<double>(CAP, -10001.0), zero},
    };
}

TEST(JointSearch, PlantedCasesMatchTheLiteralScan) {
    // The added values near 2^52 and 2^53 lie where neighbouring doubles are about 0.5, 1 and 2
    // apart, so subtracting a grid step meets coarse rounding. The others sit just beside
    // multiples of 10000 or 5000.
    std::vector<double> cash = awkward_cash();
    for (double extra : {0x1p52, std::nextafter(0x1p52, 0.0), 0x1p53 + 2.0, 20000.5, 64999.99999, 999999.5})
        cash.push_back(extra);
    for (const CrraUtility& utility : tested_utilities())
        for (double q : cash)
            for (const JointShape& shape : planted_shapes(q, utility))
                expect_joint_search_literal(q, shape.ev, shape.cv.data(), utility, shape.label);
}

TEST(JointSearch, TiesAcrossSlotsGoToTheSmallerNextCapital) {
    // (k' = 10000, t = 0) in slot 1 and (k' = 0, t = 20000) in slot 2 are both worth 3;
    // the scan meets (0, 20000) first. Nothing else comes close, and slot 3 is unaffordable.
    const double cash = 25000.0;
    const CrraUtility u = DEFAULT_UTILITY;
    // The -100 background makes every pair that uses an unplanted entry lose by a wide margin,
    // leaving only indices 6, 7 and 8 in play.
    std::vector<double> ev(CAP, -100.0), cv(CAP, -100.0);
    ev[6] = 0.0, cv[6] = 0.0;
    ev[7] = 3.0 - crra_utility(15000.0, u);
    cv[8] = 3.0 - crra_utility(5000.0, u);
    // Subtracting a utility from 3 and adding it back need not give exactly 3. The tie-break is
    // tested only if both sums do, so this is checked first, with the additions in the order the
    // search's value uses: ev + (cv + utility).
    ASSERT_EQ(ev[7] + (cv[6] + crra_utility(15000.0, u)), 3.0);
    ASSERT_EQ(ev[6] + (cv[8] + crra_utility(5000.0, u)), 3.0);
    for (KernelPath path : available_paths()) {
        PreparedJoint prepared;
        // The prepared data is built on the same path that then searches it, so each path is
        // tested from start to finish.
        prepare_joint_search_on(path, ev.data(), cv.data(), u, prepared);
        const JointSearchResult got = joint_search_on(path, cash, prepared);
        EXPECT_EQ(got.value, 3.0) << path_name(path);
        EXPECT_EQ(got.next_capital, 6) << path_name(path);
        EXPECT_EQ(got.transfer, 8) << path_name(path);
    }
}

TEST(JointSearch, WholeStagesOfSolvedValuesMatch) {
    for (const CrraUtility& utility : tested_utilities())
        for (double income : {3000.0, 40000.0, 150000.0})
            for (double child_income : {5000.0, 60000.0}) {
                const std::vector<double> ev = solved_continuation(income, 0.217, 3, DEFAULT_DISCOUNT, utility),
                                          cv = child_like(child_income, utility);
                // The cash levels follow the parent's income alone; the child's income changes
                // only cv.
                for (double cash : stage_cash(income, 0.217))
                    expect_joint_search_literal(cash, ev, cv.data(), utility, "stage");
            }
}

TEST(JointSearch, RandomValuesAndCashMatch) {
    // One generator serves all utilities and trials, so an added or removed draw changes every
    // later trial for the same seed.
    std::mt19937_64 rng(test_seed());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives 0 to n - 1. The remainder matters only if the product comes out as n itself, which
    // would otherwise index past the end.
    const auto pick = [&](int n) { return static_cast<int>(unit(rng) * n) % n; };
    for (const CrraUtility& utility : tested_utilities())
    for (int trial = 0; trial < 700; ++trial) {
        std::vector<double> ev(CAP), cv(CAP);
        switch (pick(3)) {
        case 0:
            ev = solved_continuation(1000.0 + 150000.0 * unit(rng), 0.3 * unit(rng), 1 + pick(6), DEFAULT_DISCOUNT, utility);
            cv = child_like(1000.0 + 100000.0 * unit(rng), utility);
            break;
        case 1: { // concave in both, slopes of a random ratio, noise of a random size
            // The exponent is uniform, so noise sizes are spread evenly by magnitude: a draw of 0
            // gives 1, a draw of 0.5 gives 1e-6, and the smallest sizes approach 1e-12.
            const double a = 3.0 * unit(rng), b = 3.0 * unit(rng), noise = std::pow(10.0, -12 * unit(rng));
            for (int j = 0; j < CAP; ++j) {
                ev[j] = -a / std::sqrt(j + 1.0) + noise * (unit(rng) - 0.5);
                cv[j] = -b / std::sqrt(j + 1.0) + noise * (unit(rng) - 0.5);
            }
            break;
        }
        default: { // linear with equal slopes: ties on every slot
            // Slopes are 0, 0.05, 0.1, 0.15 or 0.2. A pair's ev and cv sum to slope times the sum
            // of its indices, so moving one step from saving to giving changes nothing but
            // rounding; slope 0 makes both vectors flat.
            const double slope = 0.05 * pick(5);
            ev = linear(slope), cv = linear(slope);
            break;
        }
        }
        // Plants zero to three entries, each in ev or cv at random; two may land on the same
        // entry, and then the later one stays.
        for (int planted = pick(4); planted > 0; --planted) {
            // The order matters: nine draws in ten pick among the first four, so +inf and 1e300
            // appear in only about one plant in thirty.
            const double sentinels[] = {INFEASIBLE_VALUE, NO_BUSINESS_VALUE, NAN, -INFINITY, INFINITY, 1e300};
            (unit(rng) < 0.5 ? ev : cv)[pick(CAP)] = sentinels[pick(unit(rng) < 0.9 ? 4 : 6)];
        }
        double cash;
        switch (pick(3)) {
        case 0: cash = -20000.0 + 1300000.0 * unit(rng); break;
        // One representable step to either side of a multiple of 10000, where a further grid step
        // just becomes affordable or just fails to. A multiple of 0 gives a tiny negative or
        // positive cash.
        case 1: cash = std::nextafter(10000.0 * pick(125), unit(rng) < 0.5 ? -INFINITY : INFINITY); break;
        default: cash = std::pow(10.0, 7 * unit(rng)); break;
        }
        expect_joint_search_literal(cash, ev, cv.data(), utility, "random trial " + std::to_string(trial));
        // Stops at the first failing trial, the remaining utilities included, so one fault does
        // not flood the log.
        if (HasFailure()) return;
    }
}

// Small planted cases whose answer is known without the literal scan.
TEST(JointSearch, AffordabilityAndTieBreaks) {
    const CrraUtility u = DEFAULT_UTILITY;
    // The consumption left from 20000.5 after one step of 10000, whether saved or given.
    const double u_half = crra_utility(10000.5, u);
    struct Case {
        const char* name;
        double cash;
        double ev_bonus; // added to ev at next-capital index 7
        double cv_bonus; // added to cv at transfer index 7
        JointSearchResult expected;
    };
    // With 20000.5 and both bonuses at 1, one step is worth about 1 + 1.98 = 2.98. Taking both
    // steps earns 2 but leaves consumption of 0.5, whose utility is about -0.83, so it totals only
    // 1.17. With 10000 a step would leave exactly zero, so even a bonus of 5 cannot be collected.
    const Case cases[] = {
        {"nothing affordable at zero cash", 0.0, 0, 0, {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE}},
        {"nothing affordable in debt", -5.0, 0, 0, {INFEASIBLE_VALUE, NO_CHOICE, NO_CHOICE}},
        {"small cash: no saving, no transfer", 9999.0, 5, 5, {crra_utility(9999.0, u), 6, 6}},
        {"zero consumption never wins", 10000.0, 5, 5, {crra_utility(10000.0, u), 6, 6}},
        // Saving 10000 or giving 10000 is worth the same: the smaller next capital wins.
        {"equal values: smaller next capital", 20000.5, 1.0, 1.0, {1.0 + u_half, 6, 7}},
        {"a transfer worth more than saving", 20000.5, 0.5, 1.0, {0.0 + (1.0 + u_half), 6, 7}},
        {"saving worth more than a transfer", 20000.5, 1.0, 0.5, {1.0 + (0.0 + u_half), 7, 6}},
    };
    for (const Case& c : cases) {
        // Zeroed afresh for each case, so index 7 holds the only bonus and every other choice is
        // ranked by utility alone.
        double ev[CAP] = {}, cv[CAP] = {};
        ev[7] = c.ev_bonus;
        cv[7] = c.cv_bonus;
        for (KernelPath path : available_paths()) {
            PreparedJoint prepared;
            prepare_joint_search_on(path, ev, cv, u, prepared);
            const JointSearchResult got = joint_search_on(path, c.cash, prepared);
            // Compared by bits, so the expected values spell out the same order of additions as
            // the search; regrouping them could change the last digit.
            EXPECT_TRUE(same_bits(got.value, c.expected.value)) << c.name << " " << path_name(path) << ": " << got.value;
            EXPECT_EQ(got.next_capital, c.expected.next_capital) << c.name << " " << path_name(path);
            EXPECT_EQ(got.transfer, c.expected.transfer) << c.name << " " << path_name(path);
        }
    }
}

// Saving with a dent every fifth step, giving that rises like a log, and cash beyond the grid.
TEST(JointSearch, DentedValuesMatchTheLiteralDoubleLoop) {
    std::vector<double> ev(CAP), cv(CAP);
    // The dent of 0.003 exceeds the rise between neighbours from index 5 on: from index 9 to 10
    // the root adds about 0.0015, so the value drops from 0.0316 to 0.0302. The vector therefore
    // has many local peaks, and a search that stopped at the first would miss better candidates.
    for (int i = 0; i < CAP; ++i) ev[i] = 0.01 * std::sqrt(i + 1.0) - (i % 5 == 0 ? 0.003 : 0.0);
    for (int i = 0; i < CAP; ++i) cv[i] = 0.012 * std::log(i + 2.0);
    for (const CrraUtility& utility : tested_utilities())
        for (double cash : {123456.789, 5.0e5 + 0.25, 999999.5, 64999.99999, 1.3e6})
            expect_joint_search_literal(cash, ev, cv.data(), utility, "dented");
}

} // namespace
