/*
 * Checks that for_each_cell_in_parallel runs each cell once for several thread counts, and that an
 * exception from the body reaches the caller instead of leaving the OpenMP region, where it would
 * end the program. The tests that change the thread count in this process put it back. The last
 * one makes real allocations fail in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "solver/parallel_cells.h"
#include "tests/support/address_space_limit.h"

TEST(ParallelCells, EveryCellVisitedOnce) {
    const int saved = omp_get_max_threads();
    for (int threads : {1, 2, 7}) {
        omp_set_num_threads(threads);
        std::vector<int> visits(1029, 0);
        // Each cell has its own counter, so a plain increment is enough as long as no cell runs
        // twice.
        for_each_cell_in_parallel(1029, [&](int cell) { ++visits[cell]; });
        for (int v : visits) EXPECT_EQ(v, 1) << threads;
    }
    omp_set_num_threads(saved);
}

TEST(ParallelCells, AnExceptionInAWorkerIsRethrownOnTheCallerAfterTheJoin) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1); // one thread: the first failure in cell order stops it
    std::vector<int> visits(1029, 0);
    bool rethrown = false;
    try {
        for_each_cell_in_parallel(1029, [&](int cell) {
            if (cell == 900) throw std::runtime_error("later cell");
            if (cell == 300) throw std::bad_alloc();
            ++visits[cell];
        });
    } catch (const std::bad_alloc&) {
        rethrown = true;
    } catch (...) {
    }
    EXPECT_TRUE(rethrown);
    // Cells after 300 stay at zero: once a thread has failed it runs the body for no further cell.
    for (int cell = 0; cell < 1029; ++cell) EXPECT_EQ(visits[cell], cell < 300 ? 1 : 0) << cell;

    // With several threads every thread that fails stops; the caller gets one of the failures.
    omp_set_num_threads(4);
    int caught = 0;
    try {
        for_each_cell_in_parallel(1029, [&](int cell) {
            // Eleven cells, from 7 to 1007, would throw, yet the caller must see exactly one
            // exception.
            if (cell % 100 == 7) throw std::bad_alloc();
        });
    } catch (const std::bad_alloc&) {
        ++caught;
    }
    omp_set_num_threads(saved);
    EXPECT_EQ(caught, 1);
}

TEST(ParallelCellsDeathTest, AllocationsThatFailUnderAnAddressSpaceLimitReachTheCaller) {
    if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "not under AddressSanitizer";
    // This style starts the program afresh for the child, since a plain fork would not bring along
    // OpenMP threads started by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            omp_set_num_threads(4);
            for_each_cell_in_parallel(4, [](int) {}); // the team and its stacks exist before the limit
            limit_address_space_to_current_plus(256u << 20);
            std::vector<std::vector<char>> kept(8);
            try {
                // 1 GiB of address space per cell, never touched.
                for_each_cell_in_parallel(8, [&](int cell) { kept[cell].reserve(std::size_t(1) << 30); });
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "caught after the join\n");
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "caught after the join");
}
