// Seeded generators. The normal generators keep process-wide saved state, so
// every test first brings that state to a known point through the generators'
// own rules (seed mismatch, n < 0) or runs in a freshly started process.
#include "norm_gen/seeded_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Successive Park-Miller states from seed 1.
const int SEEDS_FROM_ONE[] = {16807, 282475249, 1622650073, 984943658, 1144108930, 470211272};
// The state that steps to the largest state 2147483646.
const int SEED_BEFORE_TOP = 739806647;

// One Box-Muller pair (cosine member, sine member) drawn from a copy of seed;
// c8_normal_01 keeps no state, so this is the same whatever ran before.
std::complex<double> pair_from(int seed) { return c8_normal_01(seed); }

// After this, a call of r8_normal_01 on `seed` starts a fresh pair: the scratch
// draw leaves either no value waiting or one that waits for the scratch seed's
// successor (16807 or 33614), which differs from `seed`.
void prepare_fresh_r8_normal_pair(int seed) {
    int scratch = seed == 16807 ? 2 : 1;
    r8_normal_01(scratch);
}

TEST(UniformTest, SequenceFromSeedOne) {
    const double values[] = {7.826369259012501e-06, 0.1315377881362231, 0.755605322155149, 0.4586501318992397};
    int seed = 1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r8_uniform_01(seed), values[i]) << "step " << i + 1;
        EXPECT_EQ(seed, SEEDS_FROM_ONE[i]) << "step " << i + 1;
    }
}

TEST(UniformTest, TopOfTheRangeAndZero) {
    struct Case {
        int seed;
        int next_seed;
        double value;
    };
    const Case cases[] = {
        {2147483646, 2147466840, 2147466840 * 4.656612875E-10},
        {SEED_BEFORE_TOP, 2147483646, 0.9999999994815543}, // the largest value, still below 1
        {2147483647, 0, 0.0},                               // the modulus itself steps to 0
        {0, 0, 0.0},                                        // no test for a zero seed
    };
    for (const Case& c : cases) {
        int seed = c.seed;
        EXPECT_EQ(r8_uniform_01(seed), c.value) << "from " << c.seed;
        EXPECT_EQ(seed, c.next_seed) << "from " << c.seed;
    }
}

TEST(UniformTest, SinglePrecisionDrawRoundsUpToOneAtTheTop) {
    int seed = SEED_BEFORE_TOP;
    EXPECT_EQ(r4_uniform_01(seed), 1.0f);
    EXPECT_EQ(seed, 2147483646);

    // Lower down it is the double draw rounded to float.
    for (int start : {1, 16807, 123456789}) {
        int seed4 = start, seed8 = start;
        EXPECT_EQ(r4_uniform_01(seed4), static_cast<float>(r8_uniform_01(seed8))) << "from " << start;
        EXPECT_EQ(seed4, seed8);
    }
}

TEST(UniformTest, VectorHoldsSuccessiveDraws) {
    int seed = 1, reference = 1;
    double* values = r8vec_uniform_01_new(4, seed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], r8_uniform_01(reference)) << "element " << i;
    EXPECT_EQ(seed, 984943658);
    delete[] values;
}

TEST(NormalTest, PairFromSeedTwo) {
    prepare_fresh_r8_normal_pair(2);
    int seed = 2;
    const double first = r8_normal_01(seed);
    EXPECT_NEAR(first, -0.386046919926, 1e-12);
    EXPECT_EQ(seed, 33614);
    const double second = r8_normal_01(seed);
    EXPECT_NEAR(second, 4.688357614115, 1e-12);
    EXPECT_EQ(seed, 564950498);
    EXPECT_EQ(std::complex<double>(first, second), pair_from(2));

    // The third call starts a new pair from the state after two steps.
    EXPECT_EQ(r8_normal_01(seed), pair_from(564950498).real());
    EXPECT_EQ(seed, 1097816499);
}

TEST(NormalTest, PairFromSeedOne) {
    prepare_fresh_r8_normal_pair(1);
    int seed = 1;
    EXPECT_NEAR(r8_normal_01(seed), 3.285285952767, 1e-12);
    EXPECT_EQ(seed, 16807);
    EXPECT_NEAR(r8_normal_01(seed), 3.566920227857, 1e-12);
    EXPECT_EQ(seed, 282475249);
}

TEST(NormalTest, NewSeedBetweenPairMembersDiscardsTheWaitingValue) {
    prepare_fresh_r8_normal_pair(2);
    int seed = 2;
    r8_normal_01(seed); // the sine member of seed 2's pair now waits

    seed = 1;
    EXPECT_EQ(r8_normal_01(seed), pair_from(1).real());
    EXPECT_EQ(seed, 16807);

    // A different variable that holds the expected seed still gets the waiting value.
    int same_state = seed;
    EXPECT_EQ(r8_normal_01(same_state), pair_from(1).imag());
    EXPECT_EQ(same_state, 282475249);
}

TEST(NormalTest, ShiftedAndScaledDraw) {
    prepare_fresh_r8_normal_pair(2);
    int seed = 2;
    EXPECT_EQ(r8_normal(10.0, 3.0, seed), pair_from(2).real() * 3.0 + 10.0);
    EXPECT_EQ(r8_normal(-1.0, 0.5, seed), pair_from(2).imag() * 0.5 + -1.0);
}

TEST(NormalTest, ComplexDrawsReturnBothMembersOfOnePair) {
    int seed = 1;
    const std::complex<double> z = c8_normal_01(seed);
    EXPECT_NEAR(z.real(), 3.285285952767, 1e-12);
    EXPECT_NEAR(z.imag(), 3.566920227857, 1e-12);
    EXPECT_EQ(seed, 282475249);
    EXPECT_EQ(c8_normal_01(seed), pair_from(282475249)); // nothing saved between calls

    // Single precision: float uniforms, angle twice the float pi.
    int seed4 = 1, uniforms = 1;
    const double v1 = r4_uniform_01(uniforms);
    const double v2 = r4_uniform_01(uniforms);
    const double rho = std::sqrt(-2.0 * std::log(v1));
    const double theta = 2.0 * static_cast<double>(3.1415927f) * v2;
    EXPECT_EQ(c4_normal_01(seed4),
              std::complex<float>(static_cast<float>(rho * std::cos(theta)), static_cast<float>(rho * std::sin(theta))));
    EXPECT_EQ(seed4, 282475249);
}

TEST(RoundingTest, NearestIntegerRoundsHalfAwayFromZero) {
    struct Case {
        float x;
        int expected;
    };
    const Case cases[] = {{-2.5f, -3}, {2.5f, 3}, {-0.4f, 0}, {0.4f, 0}, {0.0f, 0},
                          {-0.5f, -1}, {1.49f, 1}, {-7.0f, -7}, {1e6f + 0.5f, 1000001}};
    for (const Case& c : cases) EXPECT_EQ(r4_nint(c.x), c.expected) << "x " << c.x;
}

TEST(RoundingTest, SixtyFourBitDrawUsesTheLowWordOfItsSeed) {
    prepare_fresh_r8_normal_pair(2);
    std::int64_t seed = (std::int64_t{5} << 32) + 2; // low word 2
    // 10 - 0.386... rounds to 10.
    EXPECT_EQ(i8_normal(10.0, 1.0, seed), 10);
    EXPECT_EQ(seed, 33614);

    // With no spread only the rounding of a remains; the draw still advances the seed.
    const struct {
        double a;
        std::int64_t expected;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {-1e12 - 0.5, -1000000000001}};
    for (const auto& c : cases) {
        std::int64_t any_seed = 12345;
        EXPECT_EQ(i8_normal(c.a, 0.0, any_seed), c.expected) << "a " << c.a;
    }
}

// The single-precision pair drawn from a copy of seed: float uniforms, float
// logarithm, the angle constant 6.2831852, both members rounded to float.
std::complex<float> float_pair_from(int seed) {
    const float r1 = r4_uniform_01(seed);
    const float r2 = r4_uniform_01(seed);
    const double rho = std::sqrt(-2.0 * static_cast<double>(std::log(r1)));
    const double theta = 6.2831852 * static_cast<double>(r2);
    return {static_cast<float>(rho * std::cos(theta)), static_cast<float>(rho * std::sin(theta))};
}

// r4_normal_01 hands out its waiting value whatever seed comes in, so its
// sequences are checked in a freshly started process (threadsafe death-test
// style), where the saved state has its starting values. The child reports
// its faults on standard error and exits with 1.
TEST(SinglePrecisionNormalDeathTest, PairRuleInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::ostringstream faults;
            // From seed 2 a double logarithm would change the float results.
            int seed = 2;
            if (r4_normal_01(seed) != float_pair_from(2).real() || seed != 33614) faults << "first call;";
            seed = 777; // no seed check: the waiting value comes out all the same
            if (r4_normal_01(seed) != float_pair_from(2).imag() || seed != 564950498) faults << "second call;";
            if (r4_normal_01(seed) != float_pair_from(564950498).real() || seed != 1097816499) faults << "third call;";
            std::cerr << faults.str();
            std::exit(faults.str().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(SinglePrecisionNormalDeathTest, ShiftedAndRoundedDrawsInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::complex<float> z = float_pair_from(1);
            const float shifted = z.real() * 2.0f + 1.5f;
            const float before_rounding = z.imag() * 4.0f + 0.25f;

            std::ostringstream faults;
            int seed = 1;
            if (r4_normal(1.5f, 2.0f, seed) != shifted) faults << "r4_normal;";
            if (i4_normal(0.25f, 4.0f, seed) != r4_nint(before_rounding)) faults << "i4_normal;";
            std::cerr << faults.str();
            std::exit(faults.str().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// Clears the saved values of all four vector functions.
void clear_vector_states() {
    int unused = 1;
    double none[1];
    r8vec_normal_01(-1, unused, none);
    r8vec_normal(-1, 0.0, 1.0, unused, none);
    EXPECT_EQ(r8vec_normal_01_new(-1, unused), nullptr);
    EXPECT_EQ(r8vec_normal_new(-1, 0.0, 1.0, unused), nullptr);
    EXPECT_EQ(unused, 1);
}

TEST(NormalVectorTest, OddRequestSavesTheSineMemberForTheNext) {
    clear_vector_states();
    const std::complex<double> p1 = pair_from(1), p2 = pair_from(282475249), p3 = pair_from(984943658);
    int seed = 1;

    double first[3];
    r8vec_normal_01(3, seed, first);
    EXPECT_EQ(first[0], p1.real());
    EXPECT_EQ(first[1], p1.imag());
    EXPECT_EQ(first[2], p2.real());
    EXPECT_EQ(seed, 984943658); // four uniforms

    double second[2];
    r8vec_normal_01(2, seed, second);
    EXPECT_EQ(second[0], p2.imag()); // saved by the first call
    EXPECT_EQ(second[1], p3.real());
    EXPECT_EQ(seed, 470211272); // two more uniforms

    double third[1];
    r8vec_normal_01(1, seed, third);
    EXPECT_EQ(third[0], p3.imag());
    EXPECT_EQ(seed, 470211272); // served from the saved value alone

    r8vec_normal_01(0, seed, third);
    EXPECT_EQ(seed, 470211272);
}

TEST(NormalVectorTest, NegativeCountClearsTheSavedValue) {
    clear_vector_states();
    int seed = 1;
    double one[1];
    r8vec_normal_01(1, seed, one);
    r8vec_normal_01(-1, seed, one);

    seed = 1;
    double two[2];
    r8vec_normal_01(2, seed, two);
    EXPECT_EQ(two[0], pair_from(1).real());
    EXPECT_EQ(two[1], pair_from(1).imag());
}

TEST(NormalVectorTest, ShiftedVectorKeepsItsSavedValueUnscaled) {
    clear_vector_states();
    int seed = 1;
    double x[3];
    r8vec_normal(3, 10.0, 2.0, seed, x);
    EXPECT_EQ(x[0], pair_from(1).real() * 2.0 + 10.0);
    EXPECT_EQ(x[1], pair_from(1).imag() * 2.0 + 10.0);
    EXPECT_EQ(x[2], pair_from(282475249).real() * 2.0 + 10.0);

    double next[1];
    r8vec_normal(1, -1.0, 3.0, seed, next);
    EXPECT_EQ(next[0], pair_from(282475249).imag() * 3.0 + -1.0);
}

TEST(NormalVectorTest, NewArraysAndEmptyRequests) {
    clear_vector_states();
    int seed = 1;
    EXPECT_EQ(r8vec_normal_01_new(0, seed), nullptr);
    EXPECT_EQ(r8vec_normal_new(0, 5.0, 2.0, seed), nullptr);
    EXPECT_EQ(seed, 1);

    double* standard = r8vec_normal_01_new(2, seed);
    EXPECT_EQ(standard[0], pair_from(1).real());
    EXPECT_EQ(standard[1], pair_from(1).imag());
    delete[] standard;

    double* shifted = r8vec_normal_new(2, 5.0, 2.0, seed);
    EXPECT_EQ(shifted[0], pair_from(282475249).real() * 2.0 + 5.0);
    EXPECT_EQ(shifted[1], pair_from(282475249).imag() * 2.0 + 5.0);
    delete[] shifted;
}

// A value left over in one vector function is never handed out by another.
TEST(NormalVectorTest, EachFunctionKeepsItsOwnSavedValue) {
    using Draw = std::function<std::vector<double>(int n, int& seed)>;
    const std::vector<std::pair<const char*, Draw>> functions = {
        {"r8vec_normal_01",
         [](int n, int& seed) {
             std::vector<double> x(n);
             r8vec_normal_01(n, seed, x.data());
             return x;
         }},
        {"r8vec_normal",
         [](int n, int& seed) {
             std::vector<double> x(n);
             r8vec_normal(n, 0.0, 1.0, seed, x.data());
             return x;
         }},
        {"r8vec_normal_01_new",
         [](int n, int& seed) {
             double* p = r8vec_normal_01_new(n, seed);
             std::vector<double> x(p, p + n);
             delete[] p;
             return x;
         }},
        {"r8vec_normal_new",
         [](int n, int& seed) {
             double* p = r8vec_normal_new(n, 0.0, 1.0, seed);
             std::vector<double> x(p, p + n);
             delete[] p;
             return x;
         }},
    };

    for (const auto& holder : functions) {
        clear_vector_states();
        int seed = 1;
        holder.second(1, seed); // leaves the sine member of seed 1's pair saved
        for (const auto& other : functions) {
            if (&other == &holder) continue;
            int other_seed = 16807;
            const std::vector<double> x = other.second(2, other_seed);
            EXPECT_EQ(x[0], pair_from(16807).real()) << holder.first << " leaked into " << other.first;
            EXPECT_EQ(x[1], pair_from(16807).imag()) << holder.first << " leaked into " << other.first;
        }
        int untouched = 99;
        EXPECT_EQ(holder.second(1, untouched)[0], pair_from(1).imag()) << holder.first;
        EXPECT_EQ(untouched, 99) << holder.first;
    }
    clear_vector_states();
}

TEST(NormalMatrixTest, MatrixIsTheVectorOfAllElements) {
    int unused = 1;
    double none[1];
    r8mat_normal_01(-1, 1, unused, none);
    r8mat_normal(-1, 1, 0.0, 1.0, unused, none);
    EXPECT_EQ(r8mat_normal_01_new(-1, 1, unused), nullptr);
    EXPECT_EQ(r8mat_normal_new(-1, 1, 0.0, 1.0, unused), nullptr);

    const std::complex<double> pairs[] = {pair_from(1), pair_from(282475249), pair_from(984943658)};
    int seed = 1;
    double x[6];
    r8mat_normal_01(2, 3, seed, x);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(x[2 * i], pairs[i].real()) << "element " << 2 * i;
        EXPECT_EQ(x[2 * i + 1], pairs[i].imag()) << "element " << 2 * i + 1;
    }

    seed = 1;
    double* fresh = r8mat_normal_01_new(3, 2, seed);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fresh[i], x[i]) << "element " << i;
    delete[] fresh;

    seed = 1;
    double shifted[6];
    r8mat_normal(3, 2, 1.0, 2.0, seed, shifted);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shifted[i], x[i] * 2.0 + 1.0) << "element " << i;

    seed = 1;
    double* shifted_new = r8mat_normal_new(2, 3, 1.0, 2.0, seed);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shifted_new[i], shifted[i]) << "element " << i;
    delete[] shifted_new;
}

const char* const R8_NORMAL_FATAL = "^\nR8_NORMAL_01 - Fatal error!\n  R8_UNIFORM_01 returned a value of 0\\.\n$";
const char* const R4_NORMAL_FATAL = "^\nR4_NORMAL_01 - Fatal error!\n  R4_UNIFORM_01 returned a value of 0\\.\n$";
const char* const UNIFORM_VECTOR_FATAL = "^\nR8VEC_UNIFORM_01_NEW - Fatal error!\n  Input value of SEED = 0\\.\n$";

// No pair is ever saved for a zero state or the modulus, so these stop
// whatever ran before.
TEST(FatalErrorDeathTest, NormalDrawFromAZeroUniform) {
    for (int bad_seed : {0, 2147483647}) {
        EXPECT_EXIT(
            {
                int seed = bad_seed;
                r8_normal_01(seed);
            },
            ::testing::ExitedWithCode(1), R8_NORMAL_FATAL)
            << "seed " << bad_seed;
    }
}

TEST(FatalErrorDeathTest, SinglePrecisionNormalDrawFromAZeroUniform) {
    for (int bad_seed : {0, 2147483647}) {
        EXPECT_EXIT(
            {
                // A waiting value may come out first; the next call must draw.
                int seed = bad_seed;
                r4_normal_01(seed);
                seed = bad_seed;
                r4_normal_01(seed);
            },
            ::testing::ExitedWithCode(1), R4_NORMAL_FATAL)
            << "seed " << bad_seed;
    }
}

TEST(FatalErrorDeathTest, UniformVectorFromSeedZero) {
    EXPECT_EXIT(
        {
            int seed = 0;
            r8vec_uniform_01_new(3, seed);
        },
        ::testing::ExitedWithCode(1), UNIFORM_VECTOR_FATAL);
    EXPECT_EXIT(
        {
            int seed = 0;
            double x[2];
            r8vec_normal_01(-1, seed, x);
            r8vec_normal_01(2, seed, x);
        },
        ::testing::ExitedWithCode(1), UNIFORM_VECTOR_FATAL);
}

TEST(TimestampTest, PrintsDayMonthYearAndTwelveHourClock) {
    testing::internal::CaptureStdout();
    timestamp();
    const std::string printed = testing::internal::GetCapturedStdout();

    // With every digit made a 9 only the month name and the half of the day vary.
    std::string shape = printed;
    for (char& c : shape)
        if (c >= '0' && c <= '9') c = '9';
    ASSERT_GT(shape.size(), 3u) << printed;
    EXPECT_EQ(shape.substr(0, 3), "99 ") << printed;
    const std::size_t month_end = shape.find(' ', 3);
    ASSERT_NE(month_end, std::string::npos) << printed;
    const std::string month = shape.substr(3, month_end - 3);
    const std::vector<std::string> months = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    EXPECT_NE(std::find(months.begin(), months.end(), month), months.end()) << printed;
    const std::string rest = shape.substr(month_end);
    EXPECT_TRUE(rest == " 9999 99:99:99 AM\n" || rest == " 9999 99:99:99 PM\n") << printed;
}

} // namespace
