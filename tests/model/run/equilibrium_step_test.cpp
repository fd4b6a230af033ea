// The convergence tests at the edge of each price's tolerance: a difference equal
// to the tolerance is within it, the next double beyond it, on either side of the
// price in force; a difference that is not a finite number is neither.
#include "model/run/equilibrium_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"

namespace {

// The update furthest from `from` in `direction` whose difference is still within `tolerance`.
double furthest_within(double from, double tolerance, double direction) {
    double to = from + direction * tolerance;
    while (std::fabs(to - from) > tolerance) to = std::nextafter(to, from);
    while (std::fabs(std::nextafter(to, direction * HUGE_VAL) - from) <= tolerance)
        to = std::nextafter(to, direction * HUGE_VAL);
    return to;
}

double& price(Prices& p, int i) { return i == 0 ? p.wage : i == 1 ? p.interest_rate : p.tax_rate; }
double price(const Prices& p, int i) { return i == 0 ? p.wage : i == 1 ? p.interest_rate : p.tax_rate; }
double tolerance(const PriceTolerances& t, int i) { return i == 0 ? t.wage : i == 1 ? t.interest_rate : t.tax_rate; }

TEST(ConvergenceTests, EachPriceAtTheEdgeOfItsTolerance) {
    const PriceTolerances tolerances = build_model(Parameters{}).tolerances;
    const char* const names[] = {"wage", "interest rate", "tax rate"};
    const Prices t{tolerances.wage, tolerances.interest_rate, tolerances.tax_rate};
    // The calibrated start, prices of other magnitudes, whose differences round otherwise,
    // and prices from which a move by the tolerance is exact: up from the tolerance
    // itself, down from twice it.
    const struct {
        Prices in_force;
        std::vector<double> directions;
    } cases[] = {
        {{21000.0, 0.21699999272823334, 0.0}, {1.0, -1.0}},
        {{18212.9, 0.0371, 0.0123}, {1.0, -1.0}},
        {t, {1.0}},
        {{2 * t.wage, 2 * t.interest_rate, 2 * t.tax_rate}, {-1.0}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 3; ++i)
            for (const double direction : c.directions) {
                const Prices& p = c.in_force;
                SCOPED_TRACE(std::string(names[i]) + (direction > 0 ? " up" : " down") + " from " +
                             std::to_string(price(p, i)));
                Prices at = p;
                price(at, i) = furthest_within(price(at, i), tolerance(tolerances, i), direction);
                EXPECT_TRUE(all_tests_met(at, p, tolerances));
                EXPECT_FALSE(any_test_fails(at, p, tolerances));
                Prices beyond = at;
                price(beyond, i) = std::nextafter(price(at, i), direction * HUGE_VAL);
                EXPECT_FALSE(all_tests_met(beyond, p, tolerances));
                EXPECT_TRUE(any_test_fails(beyond, p, tolerances));
                for (const double not_finite : {static_cast<double>(NAN), HUGE_VAL, -HUGE_VAL}) {
                    Prices odd = p;
                    price(odd, i) = not_finite;
                    EXPECT_FALSE(all_tests_met(odd, p, tolerances)) << not_finite;
                    EXPECT_FALSE(any_test_fails(odd, p, tolerances)) << not_finite;
                }
            }
    // There the differences at the edge are the tolerances themselves.
    EXPECT_EQ(furthest_within(0.0, t.tax_rate, 1.0), t.tax_rate);
    EXPECT_EQ(furthest_within(t.interest_rate, t.interest_rate, 1.0), 2 * t.interest_rate);
    EXPECT_EQ(furthest_within(2 * t.interest_rate, t.interest_rate, -1.0), t.interest_rate);
}

} // namespace
