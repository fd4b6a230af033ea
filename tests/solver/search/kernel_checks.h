// Bit-for-bit comparison of the fast searches with the literal ones, on every
// kernel path this machine runs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "solver/search/capital_search.h"
#include "solver/search/joint_search.h"
#include "tests/solver/reference/literal_searches.h"

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline std::vector<KernelPath> available_paths() {
    std::vector<KernelPath> paths{KernelPath::portable};
    if (kernel_path_available(KernelPath::avx2)) paths.push_back(KernelPath::avx2);
    return paths;
}

inline const char* path_name(KernelPath path) { return path == KernelPath::avx2 ? "avx2" : "portable"; }

// The risk aversions every kernel test runs with: the half-integer exponents,
// the log and the default's inverse root, and exponents of the general path
// (positive, just below zero, beyond the half-integer range, flat from 32 on).
inline std::vector<CrraUtility> tested_utilities() {
    std::vector<CrraUtility> utilities;
    for (float sigma : {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f, 0.7f, 2.2f, 4.0f, 12.0f, 1.0000001f})
        utilities.push_back(crra_utility_of(sigma));
    return utilities;
}

inline std::string describe_utility(const CrraUtility& utility) {
    char text[48];
    std::snprintf(text, sizeof text, "sigma %.9g", static_cast<double>(utility.risk_aversion));
    return text;
}

inline std::string describe_cash(double cash) {
    char text[64];
    std::snprintf(text, sizeof text, "cash %.17g (%a)", cash, cash);
    return text;
}

// Every hint must give the same result: none, the answer itself and its
// neighbours, far from it, both ends of the grid and outside it.
inline void expect_capital_search_literal(double cash, int start, const std::vector<double>& ev,
                                          const CrraUtility& utility, const std::string& label) {
    const SearchResult want = literal_capital_search(cash, start, ev.data(), utility);
    const int answer = want.choice < 0 ? 30 : want.choice;
    const int hints[] = {NO_CHOICE, answer, answer - 1, answer + 1, answer - 5, answer + 6, 0, 6, 36, CAP - 1, CAP + 3};
    for (KernelPath path : available_paths()) {
        PreparedContinuation prepared;
        prepare_continuation_on(path, ev.data(), utility, prepared);
        for (int hint : hints) {
            const SearchResult got = capital_search_on(path, cash, start, prepared, hint);
            EXPECT_TRUE(same_bits(got.value, want.value) && got.choice == want.choice)
                << label << ", " << describe_utility(utility) << ", " << path_name(path) << ", start " << start
                << ", hint " << hint << ", " << describe_cash(cash) << ": got (" << got.value << ", " << got.choice
                << "), literal (" << want.value << ", " << want.choice << ")";
        }
    }
}

// cv[i] is the child value of transfer index i.
inline void expect_joint_search_literal(double cash, const std::vector<double>& ev, const double* cv,
                                        const CrraUtility& utility, const std::string& label) {
    const JointSearchResult want = literal_joint_search(cash, ev.data(), cv, utility);
    for (KernelPath path : available_paths()) {
        PreparedJoint prepared;
        prepare_joint_search_on(path, ev.data(), cv, utility, prepared);
        const JointSearchResult got = joint_search_on(path, cash, prepared);
        EXPECT_TRUE(same_bits(got.value, want.value) && got.next_capital == want.next_capital &&
                    got.transfer == want.transfer)
            << label << ", " << describe_utility(utility) << ", " << path_name(path) << ", " << describe_cash(cash)
            << ": got (" << got.value << ", "
            << got.next_capital << ", " << got.transfer << "), literal (" << want.value << ", " << want.next_capital
            << ", " << want.transfer << ")";
    }
}

// The seed of a randomised test: HOUSEHOLD_TEST_SEED replays one, otherwise a fresh one; always printed.
inline std::uint64_t test_seed() {
    const char* given = std::getenv("HOUSEHOLD_TEST_SEED");
    const std::uint64_t seed = given != nullptr ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::printf("random seed %llu (replay with HOUSEHOLD_TEST_SEED=%llu)\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed));
    return seed;
}

// Cash amounts where the searches change behaviour: grid amounts and one ulp
// around them, zero of both signs, tiny and huge amounts, infinities and NaN.
inline std::vector<double> awkward_cash() {
    std::vector<double> cash{-1.0, -0.0, 0.0, NAN, -INFINITY, INFINITY, 5e-324, 1e-310, 1e-31, 1e-20, 0.5,
                             123456.789, 609999.0, 1234567.5, 1e16, 1e31, 1e300, 1.7976931348623157e308};
    for (double grid : {-60000.0, -50000.0, 0.0, 10000.0, 300000.0, 600000.0, 610000.0, 1200000.0, 1210000.0}) {
        cash.push_back(grid);
        cash.push_back(std::nextafter(grid, -INFINITY));
        cash.push_back(std::nextafter(grid, INFINITY));
    }
    return cash;
}
