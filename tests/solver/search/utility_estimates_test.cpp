// What the screened searches rest on: the math library's pow and log within
// the assumed bound, the estimates within theirs, the flat region's constant
// utility, and certified utilities equal to pow's, bit for bit.
#include "solver/search/utility_estimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/solver/search/kernel_checks.h"

namespace {

// Consumption log-uniform in [2^-lowest, 2^highest], and the amounts a budget of the model meets.
std::vector<double> sampled_consumption(double lowest, double highest, int n, std::mt19937_64& rng) {
    // Drawing the exponent rather than the amount gives each power of two an equal share; a
    // uniform draw of amounts would land almost wholly in the top few. The first argument is the
    // negated exponent: 100, 100 spans 2^-100 to 2^100.
    std::uniform_real_distribution<double> exponent(-lowest, highest);
    std::vector<double> c;
    for (int i = 0; i < n; ++i) c.push_back(std::exp2(exponent(rng)));
    // These nine go in whatever range was asked for, so a caller with a narrower range must filter
    // the result itself.
    for (double amount : {1000.0, 1234.5, 9999.0, 10000.0, 54321.0, 123456.789, 610000.0, 1.2e6, 1e15})
        c.push_back(amount);
    return c;
}

// Both conversions are exact. The result serves as a reference only as far as long double is wider
// than double.
long double exact_power(double c, double e) { return std::pow(static_cast<long double>(c), static_cast<long double>(e)); }

// [exact:libm]
TEST(UtilityEstimates, PowAndLogStayWithinTheAssumedBound) {
    std::mt19937_64 rng(test_seed());
    for (const CrraUtility& utility : tested_utilities()) {
        const double e = utility.exponent;
        for (double c : sampled_consumption(100.0, 100.0, 20000, rng)) {
            if (utility.logarithmic) {
                const long double exact = std::log(static_cast<long double>(c));
                // The bound is relative, so the allowance shrinks to nothing as c nears 1, where
                // the log is zero.
                EXPECT_LE(std::fabs(static_cast<long double>(std::log(c)) - exact), LIBM_ERROR * std::fabs(exact))
                    << describe_cash(c);
                continue;
            }
            const long double exact = exact_power(c, e);
            const double p = std::pow(c, e);
            // The relative bound is asked only where the power is a normal double. With exponent
            // -11, c = 2^100 gives 2^-1100, which a double can't hold and pow returns as zero;
            // such results need only stay at or below the smallest normal. Powers above 2^1023 are
            // not checked.
            if (exact >= 0x1p-1022L && exact <= 0x1p1023L) {
                EXPECT_LE(std::fabs(static_cast<long double>(p) - exact), LIBM_ERROR * exact)
                    << describe_utility(utility) << ", " << describe_cash(c);
            } else if (exact < 0x1p-1022L) {
                EXPECT_LE(p, 0x1p-1022) << describe_utility(utility) << ", " << describe_cash(c);
            }
        }
    }
}

// [exact:estimates]
TEST(UtilityEstimates, EstimatesStayWithinTheirBounds) {
    std::mt19937_64 rng(test_seed());
    for (const CrraUtility& utility : tested_utilities()) {
        const SearchUtility u = search_utility(utility);
        if (u.form == UtilityForm::inverse_root) continue; // its estimate lives in the screening kernels
        // The lower end is negated because sampled_consumption negates it again.
        const double lowest = -std::log2(u.min_consumption), highest = std::log2(u.max_consumption);
        const double e = std::fabs(utility.exponent);
        for (double c : sampled_consumption(lowest, highest, 20000, rng)) {
            // Drops the fixed amounts outside the form's range, and draws that rounding in log2
            // and exp2 pushed just past an end; the bounds are claimed only between the two
            // limits.
            if (!(c >= u.min_consumption && c <= u.max_consumption)) continue;
            const double screening = screening_estimate_of(c, u), certifying = certifying_estimate_of(c, u);
            if (u.form == UtilityForm::logarithm) {
                const long double exact = std::log(static_cast<long double>(c));
                // Log bounds are absolute, unlike the relative ones for powers below, since the
                // log passes through zero at c = 1.
                EXPECT_LE(std::fabs(screening - exact), LOG_SCREENING_ERROR) << describe_cash(c);
                EXPECT_LE(std::fabs(certifying - exact), LOG_CERTIFYING_ERROR) << describe_cash(c);
                continue;
            }
            const long double exact = exact_power(c, utility.exponent);
            const bool half = u.form == UtilityForm::half_power;
            // The general form's allowance grows with the size of the exponent: at sigma 2.2, e is
            // about 1.2, giving 2.2 screening units and 4.2 certifying units.
            const double screening_bound = half ? HALF_POWER_ERROR : (e + 1.0) * GENERAL_SCREENING_ERROR_UNIT;
            const double certifying_bound = half ? HALF_POWER_ERROR : (e + 3.0) * GENERAL_CERTIFYING_ERROR_UNIT;
            EXPECT_LE(std::fabs(screening - exact), screening_bound * exact)
                << describe_utility(utility) << ", " << describe_cash(c);
            EXPECT_LE(std::fabs(certifying - exact), certifying_bound * exact)
                << describe_utility(utility) << ", " << describe_cash(c);
            if (half) {
                // For half powers the certifying estimate must be the very number half_power_of
                // returns, not merely one within the bound.
                EXPECT_EQ(half_power_of(c, u.half_exponent), certifying) << describe_cash(c);
            }
        }
    }
}

TEST(UtilityEstimates, EachRiskAversionGetsItsForm) {
    struct Case {
        float sigma;
        UtilityForm form;
        bool flat_tables;
    };
    // The exponent is 1 - sigma. Sigma 11 gives -10, still a half power, while 12 gives -11 and
    // falls to the general form; 1.5 gives -0.5, which has a form of its own.
    const Case cases[] = {
        {1.5f, UtilityForm::inverse_root, false}, {0.5f, UtilityForm::half_power, false},
        {1.0f, UtilityForm::logarithm, false},    {2.0f, UtilityForm::half_power, false},
        {5.0f, UtilityForm::half_power, true},    {11.0f, UtilityForm::half_power, true},
        {0.7f, UtilityForm::general_power, false}, {12.0f, UtilityForm::general_power, true},
        {2.2f, UtilityForm::general_power, false},
    };
    for (const Case& c : cases) {
        const SearchUtility u = search_utility(crra_utility_of(c.sigma));
        EXPECT_EQ(u.form, c.form) << c.sigma;
        EXPECT_EQ(u.flat_tables, c.flat_tables) << c.sigma;
    }
    // With exponent -0.5 and a vanished power, (0 - 1) / -0.5 = 2.
    EXPECT_EQ(search_utility(DEFAULT_UTILITY).constant, 2.0);
}

// [exact:flat]
TEST(UtilityEstimates, FlatRegionIsWorthExactlyMinusOneOverE) {
    for (const CrraUtility& utility : tested_utilities()) {
        // For a negative exponent e, (c^e - 1) / e stops changing once c^e is at most 2^-54,
        // because the subtraction then rounds to -1. At sigma 5, e = -4, that happens from c =
        // 2^13.5, about 11600.
        const SearchUtility u = search_utility(utility);
        if (!u.flat) continue;
        for (double c : {u.flat_consumption, std::nextafter(u.flat_consumption, 1e308), 3.0 * u.flat_consumption,
                         1e15, 1e300, static_cast<double>(INFINITY)}) {
            // The fixed amounts can lie below the region: at sigma 2 the power 1/c reaches 2^-54
            // only at about 1.8e16, beyond 1e15.
            if (c < u.flat_consumption) continue;
            EXPECT_TRUE(same_bits(crra_utility(c, utility), u.constant)) << describe_utility(utility) << ", " << c;
            EXPECT_TRUE(same_bits(exact_utility(c, u), u.constant)) << describe_utility(utility) << ", " << c;
        }
    }
}

// [exact:certified]
TEST(UtilityEstimates, ShortcutsGiveThePowBitsAndAreTaken) {
    // Consumption near every grid amount and far beyond, plus IEEE corners.
    std::mt19937_64 rng(test_seed());
    std::vector<double> consumption = sampled_consumption(110.0, 110.0, 50000, rng);
    for (double c : {0.0, -0.0, -1.0, static_cast<double>(NAN), static_cast<double>(INFINITY), 5e-324, 0x1p-1022})
        consumption.push_back(c);
    for (const CrraUtility& utility : tested_utilities()) {
        const SearchUtility u = search_utility(utility);
        int shortcuts = 0;
        for (double c : consumption) {
            double value;
            // Only the return is used, to count how often the shortcut applies. Equality is asked
            // of exact_utility on every input, so NaN results must match in their bits too.
            shortcuts += utility_without_power(c, u, value);
            EXPECT_TRUE(same_bits(exact_utility(c, u), crra_utility(c, utility)))
                << describe_utility(utility) << ", " << describe_cash(c);
        }
        // From e = -1 down, the powers of most of these consumptions are small enough to be certified or flat.
        if (utility.exponent <= -1.0) {
            // Without this floor, a shortcut that always declined would pass the equality check.
            // At e = -1, consumption above 2^54 alone covers 56 of the 220 sampled powers of two,
            // just over a quarter.
            EXPECT_GT(shortcuts, static_cast<int>(consumption.size()) / 4) << describe_utility(utility);
        }
    }
}

} // namespace

namespace {

// The default's utility as crra_utility forms it.
double default_utility(double c) { return (std::pow(c, -0.5) - 1.0) / -0.5; }

// Consumption of the model's budgets: uniform in [1000, 2e6] and the grid amounts around them.
std::vector<double> model_consumption(int n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> amount(1000.0, 2e6);
    std::vector<double> c;
    for (int i = 0; i < n; ++i) c.push_back(amount(rng));
    for (double cash : {12345.678, 250000.0 / 3.0, 987654.321})
        for (int k = 0; k < 90; ++k) c.push_back(cash + 10000.0 * k);
    return c;
}

} // namespace

// The root shortcut rests on pow's stated 0.54 ulp: sampled here against long
// double, then the shortcut against pow wherever it is taken [exact:root-shortcut].
TEST(UtilityEstimates, TheDefaultsRootShortcutGivesPowsBitsWhereItIsTaken) {
    std::mt19937_64 rng(test_seed());
    // 2^99 is about 6.3e29, so all these draws fall inside the 1e-30 to 1e30 range where pow's
    // error is measured below.
    std::vector<double> consumption = sampled_consumption(99.0, 99.0, 40000, rng);
    const std::vector<double> model = model_consumption(40000, rng);
    consumption.insert(consumption.end(), model.begin(), model.end());
    for (double c : {0.0, -0.0, -1.0, static_cast<double>(NAN), static_cast<double>(INFINITY), 5e-324, 1e-30, 1e30})
        consumption.push_back(c);
    for (double c : consumption) {
        const double p = std::pow(c, -0.5);
        if (std::isfinite(c) && c >= 1e-30 && c <= 1e30) {
            const long double x = std::pow(static_cast<long double>(c), -0.5L);
            // The spacing of doubles at x, taken from its binary exponent: c = 10000 gives x =
            // 0.01, exponent -7 and a spacing of 2^-59.
            const long double ulp = std::ldexp(1.0L, std::ilogb(x) - 52);
            // The second term allows for the reference's own rounding in long double.
            EXPECT_LE(std::fabs(static_cast<long double>(p) - x), screening::POW_ULP_ERROR * ulp + 0x1p-61L * x)
                << describe_cash(c);
        }
        double value;
        if (inverse_root_without_power(c, screening::ROOT_CERTIFY_SPREAD, value)) {
            EXPECT_TRUE(same_bits(value, default_utility(c))) << describe_cash(c);
        }
    }
    // Taken for most budgets of the model: the ends differ for about 12 c^-0.5 of them.
    int taken = 0;
    // Counted over the model's budgets only, since the wide sample would blur the rate. By the
    // estimate above, about 12% decline at c = 10000 but 1.2% at a million, under 2% on average,
    // so nine tenths leaves room.
    for (double c : model) {
        double value;
        taken += inverse_root_without_power(c, screening::ROOT_CERTIFY_SPREAD, value);
    }
    EXPECT_GT(taken, static_cast<int>(model.size()) * 9 / 10);
}

// Without its spread the shortcut is fl(fl(1/sqrt c) - 1)/-0.5 everywhere, and
// the comparison with pow above finds where that differs.
TEST(UtilityEstimates, AShortcutWithoutItsSpreadIsCaught) {
    std::mt19937_64 rng(test_seed());
    int differ = 0;
    for (double c : model_consumption(40000, rng)) {
        double value;
        // A zero spread must never decline here; the assertion ends the test if it does, before
        // value is read.
        ASSERT_TRUE(inverse_root_without_power(c, 0.0, value));
        differ += !same_bits(value, default_utility(c));
    }
    // One differing budget is enough to show that the bit comparison can tell the plain formula
    // from pow.
    EXPECT_GT(differ, 0);
}
