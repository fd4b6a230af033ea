#include "model/run/price_iteration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/run/equilibrium_step.h"

namespace {

// The calibrated tolerances, those of the default parameters.
const PriceTolerances TOLERANCES = build_model(Parameters{}).tolerances;

using Update = std::function<Prices(const Prices&)>;

// Every iteration a method made with a fake update (a function of the prices
// in force), and how it ended.
struct Trace {
    std::vector<IterationRecord> path;
    std::vector<NextPrices> formed; // how each iteration's prices came about
    NextPrices end;
};

Trace iterate(RunSettings settings, const Prices& start, const Update& update) {
    settings.start_prices = start;
    Trace trace;
    PriceIterationState state = start_price_iteration(settings);
    for (;;) {
        const NextPrices next = next_prices(trace.path, settings, TOLERANCES, state);
        if (next.stop) {
            trace.end = next;
            return trace;
        }
        trace.formed.push_back(next);
        const Prices updated = update(next.prices);
        const int iteration = static_cast<int>(trace.path.size()) + 1;
        trace.path.push_back(
            {iteration, next.prices, updated, {}, all_tests_met(updated, next.prices, TOLERANCES), next.step, next.from});
    }
}

// Compared apart from the code under test.
bool bits_equal(const Prices& a, const Prices& b) {
    return std::memcmp(&a.wage, &b.wage, sizeof(double)) == 0 &&
           std::memcmp(&a.interest_rate, &b.interest_rate, sizeof(double)) == 0 &&
           std::memcmp(&a.tax_rate, &b.tax_rate, sizeof(double)) == 0;
}

// Same iterations, bit for bit.
void expect_same_trace(const Trace& a, const Trace& b, const std::string& what) {
    ASSERT_EQ(a.path.size(), b.path.size()) << what;
    for (std::size_t i = 0; i < a.path.size(); ++i) {
        EXPECT_TRUE(bits_equal(a.path[i].prices, b.path[i].prices)) << what << " iteration " << i + 1;
        EXPECT_EQ(a.formed[i].step, b.formed[i].step) << what;
        EXPECT_EQ(a.formed[i].from, b.formed[i].from) << what;
    }
    EXPECT_EQ(a.end.ended, b.end.ended) << what;
}

double largest_difference(const IterationRecord& it) { return largest_scaled_difference(it.updated, it.prices, TOLERANCES); }

std::vector<double> steps(const Trace& trace) {
    std::vector<double> s;
    for (const NextPrices& next : trace.formed) s.push_back(next.step);
    return s;
}

int count_from(const Trace& trace, PricesFrom from) {
    int n = 0;
    for (const NextPrices& next : trace.formed) n += next.from == from;
    return n;
}

RunSettings method(EquilibriumMethod m, DampingRule rule, double damping, int cap = 1000) {
    RunSettings settings;
    settings.equilibrium = m;
    settings.damping_rule = rule;
    settings.damping = rule == DampingRule::adaptive ? AUTO_START_STEP : damping;
    settings.max_iterations = cap;
    return settings;
}
const RunSettings kFixedHalf = method(EquilibriumMethod::damped, DampingRule::fixed, 0.5);
const RunSettings kAuto = method(EquilibriumMethod::damped, DampingRule::adaptive, 0.5);
const RunSettings kAnderson = method(EquilibriumMethod::anderson, DampingRule::fixed, 0.5);

// A fixed point with dyadic prices, so that the linear fakes below compute exactly.
const Prices kFixedPoint{18000.0, 0.3125, 0.0078125};
const Prices kOffset{64.0, 0.015625, 0.001953125}; // 3, 72 and 19.5 tolerances

// u = x* + slope*(p - x*) per price.
Update linear(double slope_wage, double slope_rate, double slope_tax) {
    return [=](const Prices& p) {
        const Prices& x = kFixedPoint;
        return Prices{x.wage + slope_wage * (p.wage - x.wage), x.interest_rate + slope_rate * (p.interest_rate - x.interest_rate),
                      x.tax_rate + slope_tax * (p.tax_rate - x.tax_rate)};
    };
}
Update linear(double slope) { return linear(slope, slope, slope); }

Prices above_fixed_point(double times) {
    const Prices& x = kFixedPoint;
    return {x.wage + times * kOffset.wage, x.interest_rate + times * kOffset.interest_rate,
            x.tax_rate + times * kOffset.tax_rate};
}

TEST(PriceIteration, TheFirstIterationTakesTheStartAsItIs) {
    const Prices start{19000.5, 0.25, 0.02};
    for (RunSettings m : {kFixedHalf, kAuto, kAnderson}) {
        m.start_prices = start;
        PriceIterationState state = start_price_iteration(m);
        const NextPrices first = next_prices({}, m, TOLERANCES, state);
        EXPECT_FALSE(first.stop);
        EXPECT_TRUE(bits_equal(first.prices, start));
        EXPECT_EQ(first.from, PricesFrom::start);
        EXPECT_EQ(first.step, 0.5);
    }
}

TEST(PriceIteration, APlantedTwoCycleStopsTheFixedStepAndNotTheOthers) {
    // Slope -3: the step 1/2 reflects the prices about the fixed point,
    // x* + e -> x* - e -> x* + e, exactly.
    const Update reflect = linear(-3.0);
    struct Case {
        const char* name;
        RunSettings method;
        int iterations;
        LoopEnd ended;
        std::vector<double> steps;
    };
    const Case cases[] = {
        // The prices of iteration 3 would repeat those of iteration 1: stop at once.
        {"fixed 1/2", kFixedHalf, 2, LoopEnd::cycle, {0.5, 0.5}},
        // The repeat halves the step, taken from the newest prices: x* - e + (1/4)(4e) = x*.
        {"auto", kAuto, 3, LoopEnd::settled, {0.5, 0.5, 0.25}},
        // The differences of the two reflections give the fixed point itself.
        {"anderson", kAnderson, 3, LoopEnd::settled, {0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const Trace trace = iterate(c.method, above_fixed_point(1.0), reflect);
        EXPECT_EQ(trace.path.size(), static_cast<std::size_t>(c.iterations)) << c.name;
        EXPECT_EQ(trace.end.ended, c.ended) << c.name;
        EXPECT_EQ(steps(trace), c.steps) << c.name;
        ASSERT_GE(trace.path.size(), 2u);
        EXPECT_TRUE(bits_equal(trace.path[1].prices, above_fixed_point(-1.0))) << c.name;
        expect_same_trace(trace, iterate(c.method, above_fixed_point(1.0), reflect), c.name);
    }
    EXPECT_EQ(iterate(kFixedHalf, above_fixed_point(1.0), reflect).end.cycle_length, 2);
    const Trace anderson = iterate(kAnderson, above_fixed_point(1.0), reflect);
    EXPECT_EQ(anderson.formed[2].from, PricesFrom::accelerated);
    EXPECT_NEAR(anderson.path[2].prices.wage, kFixedPoint.wage, 1e-9);
}

TEST(PriceIteration, TheAdaptiveStepHalvesAtEveryCycleDownToTheFloorAndThenStops) {
    // The wage's update is always 64 away, up below 18000 and down from it: no
    // prices settle, and every step goes back and forth between two wages.
    const Update bang_bang = [](const Prices& p) {
        return Prices{p.wage < 18000.0 ? p.wage + 64.0 : p.wage - 64.0, p.interest_rate, p.tax_rate};
    };
    const Trace trace = iterate(kAuto, {17984.0, 0.3125, 0.0078125}, bang_bang);
    EXPECT_EQ(trace.end.ended, LoopEnd::cycle);
    EXPECT_EQ(trace.end.step, AUTO_FLOOR_STEP);
    EXPECT_EQ(trace.end.cycle_length, 2);
    std::vector<double> distinct;
    for (double s : steps(trace))
        if (distinct.empty() || s != distinct.back()) distinct.push_back(s);
    EXPECT_EQ(distinct, (std::vector<double>{0.5, 0.25, 0.125, 0.0625, 0.03125}));
    // Each step is given up at its first repeat: 17984, 18016 | 18000, 17984 | 17992, 18000 |
    // 17996 | 17998, 18000, and 17998 would come again.
    EXPECT_EQ(trace.path.size(), 9u);
}

TEST(PriceIteration, AcceleratedPricesThatWouldRepeatGiveWayToTheDampedStep) {
    // The wage's update is 64 up below 18000 and 64 down from it. From 17984 and
    // 18016 the accelerated update lands on 18000; from the three it would land on
    // 17984 again, so the damped step from 18000 takes its place (17968). From 18000
    // and 17968 it would land on 17984 once more, and the damped step from 17968,
    // back to 18000, is the repeat that ends the run.
    const Update bang_bang = [](const Prices& p) {
        return Prices{p.wage < 18000.0 ? p.wage + 64.0 : p.wage - 64.0, p.interest_rate, p.tax_rate};
    };
    const Trace trace = iterate(kAnderson, {17984.0, 0.3125, 0.0078125}, bang_bang);
    std::vector<double> wages;
    std::vector<PricesFrom> from;
    for (std::size_t i = 0; i < trace.path.size(); ++i) {
        wages.push_back(trace.path[i].prices.wage);
        from.push_back(trace.formed[i].from);
    }
    EXPECT_EQ(wages, (std::vector<double>{17984.0, 18016.0, 18000.0, 17968.0}));
    EXPECT_EQ(from, (std::vector<PricesFrom>{PricesFrom::start, PricesFrom::damped, PricesFrom::accelerated,
                                             PricesFrom::fallback}));
    EXPECT_EQ(trace.end.ended, LoopEnd::cycle);
    EXPECT_EQ(trace.end.cycle_length, 2);
}

TEST(PriceIteration, ASlowMonotoneApproachKeepsTheAdaptiveStepAndIsAcceleratedByAnderson) {
    const Update slow = linear(0.9, 0.8, 0.95);
    const Prices start = above_fixed_point(-4.0); // the tax rate 0
    const Trace fixed = iterate(kFixedHalf, start, slow);
    const Trace adaptive = iterate(kAuto, start, slow);
    const Trace anderson = iterate(kAnderson, start, slow);
    EXPECT_EQ(fixed.end.ended, LoopEnd::settled);
    EXPECT_GT(fixed.path.size(), 40u);
    // Nothing grows and nothing repeats: the adaptive step is the fixed step 1/2 throughout.
    expect_same_trace(adaptive, fixed, "auto against fixed 1/2");
    EXPECT_EQ(anderson.end.ended, LoopEnd::settled);
    EXPECT_LE(anderson.path.size(), 8u);
    EXPECT_EQ(count_from(anderson, PricesFrom::fallback), 0);
    expect_same_trace(anderson, iterate(kAnderson, start, slow), "anderson twice");

    // With the tax rate at its fixed point, two differences span the other two
    // prices: the third accelerated step lands on the fixed point.
    const Prices two_prices{13000.0, 0.8125, kFixedPoint.tax_rate};
    const Trace spanned = iterate(kAnderson, two_prices, slow);
    EXPECT_EQ(spanned.end.ended, LoopEnd::settled);
    EXPECT_EQ(spanned.path.size(), 4u);
    EXPECT_NEAR(spanned.path.back().prices.wage, kFixedPoint.wage, 1e-6);
}

TEST(PriceIteration, AnOvershootingOscillationShrinksTheAdaptiveStep) {
    // Slope -5: the step 1/2 doubles the distance each iteration, with alternating sign;
    // 1/4 halves it.
    const Update overshoot = linear(-5.0);
    const Prices start = above_fixed_point(1.0);
    const Trace fixed = iterate(method(EquilibriumMethod::damped, DampingRule::fixed, 0.5, 30), start, overshoot);
    EXPECT_EQ(fixed.end.ended, LoopEnd::iteration_cap);
    EXPECT_EQ(fixed.path.size(), 30u);

    const Trace adaptive = iterate(kAuto, start, overshoot);
    EXPECT_EQ(adaptive.end.ended, LoopEnd::settled);
    // The difference grew at iterations 2 and 3, two in a row above its low, so the
    // prices of iteration 4 take the step 1/4.
    const std::vector<double> s = steps(adaptive);
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(std::vector<double>(s.begin(), s.begin() + 4), (std::vector<double>{0.5, 0.5, 0.5, 0.25}));
    for (std::size_t i = 4; i < s.size(); ++i) EXPECT_EQ(s[i], 0.25);
    EXPECT_EQ(adaptive.path.size(), 14u) << "the distance halves from iteration 4 on";

    const Trace anderson = iterate(kAnderson, start, overshoot);
    EXPECT_EQ(anderson.end.ended, LoopEnd::settled);
    EXPECT_LE(anderson.path.size(), 4u);

    // A difference that stays where it is counts as not falling: a steady drift of
    // the wage halves the step every two iterations, down to the floor.
    const Update drift = [](const Prices& p) { return Prices{p.wage + 64.0, p.interest_rate, p.tax_rate}; };
    const Trace drifting = iterate(method(EquilibriumMethod::damped, DampingRule::adaptive, 0.5, 12),
                                   {18000.0, 0.3125, 0.0078125}, drift);
    EXPECT_EQ(drifting.end.ended, LoopEnd::iteration_cap);
    EXPECT_EQ(steps(drifting), (std::vector<double>{0.5, 0.5, 0.5, 0.25, 0.25, 0.125, 0.125, 0.0625, 0.0625, 0.03125,
                                                    0.03125, 0.03125}));
}

TEST(PriceIteration, AnUpdateThatIsNotANumber) {
    // An infinite update has stopped being a number as much as a NaN has.
    for (const double not_a_number : {static_cast<double>(NAN), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(not_a_number);
        // The interest rate halves its distance to x*; the wage's update is not a
        // number once the rate in force is below 0.3.
        const Update nan_below = [=](const Prices& p) {
            return Prices{p.interest_rate < 0.3 ? not_a_number : kFixedPoint.wage,
                          p.interest_rate + 0.5 * (kFixedPoint.interest_rate - p.interest_rate), kFixedPoint.tax_rate};
        };
        const Prices low_start{18000.0, 0.28125, 0.0078125};
        // The fixed step goes on while the interest rate's test still fails, with a wage that is not a number...
        const Trace fixed = iterate(kFixedHalf, low_start, nan_below);
        EXPECT_EQ(fixed.end.ended, LoopEnd::not_a_number);
        EXPECT_GT(fixed.path.size(), 3u);
        EXPECT_FALSE(std::isfinite(fixed.path.back().prices.wage));
        EXPECT_FALSE(are_numbers(fixed.path.front().updated));
        // ... and ends once no test with a finite difference fails, at the cap at the latest.
        EXPECT_LT(fixed.path.size(), 100u);
        // ... the adaptive step stops at the first update that is not a number.
        const Trace adaptive = iterate(kAuto, low_start, nan_below);
        EXPECT_EQ(adaptive.end.ended, LoopEnd::not_a_number);
        EXPECT_EQ(adaptive.path.size(), 1u);
        EXPECT_EQ(iterate(kAuto, {18000.0, 0.375, 0.0078125}, nan_below).end.ended, LoopEnd::settled)
            << "approached from above, the rate never falls below 0.3";
    }

    // Accelerated prices whose update is not a number are refused: the next prices
    // are the damped step from the iteration they came from, and the run goes on.
    // The wage's residual is 3 sqrt(|e|) towards x*, so the secant of two iterations
    // below x* overshoots far above it, where the update is not a number.
    const Update concave = [](const Prices& p) {
        const double e = p.wage - kFixedPoint.wage;
        const double wage = e > 300.0 ? NAN : p.wage - std::copysign(3.0 * std::sqrt(std::fabs(e)), e);
        return Prices{wage, p.interest_rate, p.tax_rate};
    };
    const Trace anderson = iterate(kAnderson, {17600.0, 0.3125, 0.0078125}, concave);
    EXPECT_EQ(anderson.end.ended, LoopEnd::settled);
    int refused_nan = 0;
    for (std::size_t k = 1; k + 1 < anderson.path.size(); ++k) {
        if (anderson.formed[k].from != PricesFrom::accelerated) continue;
        const double before = largest_difference(anderson.path[k - 1]);
        const double after = largest_difference(anderson.path[k]);
        if (after <= before) continue;
        refused_nan += std::isnan(after);
        // Refused: NaN or a larger difference.
        EXPECT_EQ(anderson.formed[k + 1].from, PricesFrom::fallback) << k;
        const IterationRecord& base = anderson.path[k - 1];
        EXPECT_TRUE(bits_equal(anderson.path[k + 1].prices, damped_step(base.prices, base.updated, 0.5))) << k;
    }
    EXPECT_GT(refused_nan, 0);
}

TEST(PriceIteration, AcceleratedPricesWhoseDifferenceStaysWhereItWasAreAccepted) {
    // The wage's update is 128 above 18000 and 64 above any other wage, exactly: the
    // damped step goes to 18064, the accelerated update to 18128, whose difference is
    // the 64 of the iteration before it. Equal is accepted (the next prices are
    // accelerated again, 18128 + 64); one double more is refused (the damped step
    // from 18064, 18064 + 32).
    for (const bool more : {false, true}) {
        const Update update = [more](const Prices& p) {
            const double wage = p.wage == 18000.0 ? 18128.0 : p.wage + 64.0;
            return Prices{p.wage == 18128.0 && more ? std::nextafter(wage, HUGE_VAL) : wage, p.interest_rate,
                          p.tax_rate};
        };
        const Trace trace = iterate(method(EquilibriumMethod::anderson, DampingRule::fixed, 0.5, 4),
                                    {18000.0, 0.3125, 0.0078125}, update);
        ASSERT_EQ(trace.path.size(), 4u);
        EXPECT_EQ(trace.path[2].prices.wage, 18128.0);
        EXPECT_EQ(trace.formed[2].from, PricesFrom::accelerated);
        EXPECT_EQ(trace.formed[3].from, more ? PricesFrom::fallback : PricesFrom::accelerated) << more;
        EXPECT_EQ(trace.path[3].prices.wage, more ? 18096.0 : 18192.0);
    }
}

TEST(PriceIteration, AcceleratedPricesOutsideThePositivePricesFallBackAtOnce) {
    // The interest rate's residual is 0.02 sqrt(|e|) towards x*: the secant of the
    // first two iterations, from 0.75, lands near x* - 0.4375, below zero.
    const Update steep = [](const Prices& p) {
        const double e = p.interest_rate - kFixedPoint.interest_rate;
        return Prices{p.wage, p.interest_rate - std::copysign(0.02 * std::sqrt(std::fabs(e)), e), p.tax_rate};
    };
    const Trace trace = iterate(kAnderson, {18000.0, 0.75, 0.0078125}, steep);
    ASSERT_GE(trace.path.size(), 3u);
    EXPECT_EQ(trace.formed[1].from, PricesFrom::damped);
    EXPECT_EQ(trace.formed[2].from, PricesFrom::fallback);
    const IterationRecord& base = trace.path[1];
    EXPECT_TRUE(bits_equal(trace.path[2].prices, damped_step(base.prices, base.updated, 0.5)));
    for (const IterationRecord& point : trace.path) EXPECT_TRUE(admissible_prices(point.prices));
    EXPECT_EQ(trace.end.ended, LoopEnd::settled);
}

TEST(PriceIteration, TheCapAndTheTestsComeBeforeTheMethod) {
    // Settled at the cap is settled; one iteration short of settling at the cap is capped.
    const Update overshoot = linear(-5.0);
    const Prices start = above_fixed_point(1.0);
    const std::size_t settles_at = iterate(kAnderson, start, overshoot).path.size();
    EXPECT_EQ(iterate(method(EquilibriumMethod::anderson, DampingRule::fixed, 0.5, static_cast<int>(settles_at)), start,
                      overshoot)
                  .end.ended,
              LoopEnd::settled);
    const Trace capped = iterate(
        method(EquilibriumMethod::anderson, DampingRule::fixed, 0.5, static_cast<int>(settles_at) - 1), start, overshoot);
    EXPECT_EQ(capped.end.ended, LoopEnd::iteration_cap);
    EXPECT_EQ(capped.path.size(), settles_at - 1);
}

TEST(PriceIteration, DampedStepIsTheFormulaAndStepOneIsTheUpdateItself) {
    const Prices used{21000.0, 0.21699999272823334, 0.0};
    const Prices updated{18212.9, 1e-20, 0.00808371};
    const Prices half = damped_step(used, updated, 0.5);
    EXPECT_EQ(half.wage, 21000.0 + 0.5 * (18212.9 - 21000.0));
    EXPECT_EQ(half.interest_rate, 0.21699999272823334 + 0.5 * (1e-20 - 0.21699999272823334));
    EXPECT_TRUE(bits_equal(damped_step(used, updated, 1.0), updated));
    ASSERT_NE(used.interest_rate + 1.0 * (1e-20 - used.interest_rate), 1e-20);
}

TEST(PriceIteration, AdmissiblePrices) {
    struct Case { Prices prices; bool admissible; };
    const Case cases[] = {
        {{18000.0, 0.33, 0.0}, true},
        {{18000.0, 0.33, 0.999}, true},
        {{0.0, 0.33, 0.01}, false},
        {{18000.0, 0.0, 0.01}, false},
        {{18000.0, 0.33, -1e-300}, false},
        {{18000.0, 0.33, 1.0}, false},
        {{NAN, 0.33, 0.01}, false},
        {{18000.0, HUGE_VAL, 0.01}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(admissible_prices(c.prices), c.admissible)
            << c.prices.wage << " " << c.prices.interest_rate << " " << c.prices.tax_rate;
}

} // namespace
