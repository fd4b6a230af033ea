// The solution's arrays: what a failed allocation reports and what the
// program says the whole solution needs, both in bytes.
#include "model/storage.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/address_space_limit.h"

namespace {

TEST(ModelStorage, TheBytesOfAllArraysAreTheBytesOfTheShapedVectors) {
    ModelStorage storage;
    shape_retirement_arrays(storage);
    shape_working_age_arrays(storage);
    shape_schooling_arrays(storage);
    // Element counts times element sizes, read after all three shape calls; the vector objects
    // themselves and any spare capacity stay out of the sum.
    const std::size_t shaped = storage.retirement.size() * sizeof(StateOptions) +
                               storage.working.size() * sizeof(StateOptions) +
                               storage.no_college_value.size() * sizeof(double) +
                               storage.schooling.size() * sizeof(SchoolOptions);
    EXPECT_EQ(model_storage_bytes(), shaped);
}

TEST(ModelStorage, AnArrayThatDoesNotFitReportsTheBytesItRequested) {
    if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "the sanitizer's allocator aborts instead of throwing";
    const std::size_t requested = RETIREMENT_STATES * sizeof(StateOptions);
    // A fresh process: one forked from this one may hold, freed but mapped, the room the arrays need.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            limit_address_space_to_current_plus(8u << 20); // far below the retirement arrays
            ModelStorage storage;
            try {
                shape_retirement_arrays(storage);
            } catch (const ArraysDoNotFit& failure) {
                std::fprintf(stderr, "requested %zu\n", failure.bytes);
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "^requested " + std::to_string(requested) + "\n$");
}

} // namespace
