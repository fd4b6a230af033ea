#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "solver/parallel_cells.h"
#include "tests/address_space_limit.h"

// The static split: contiguous blocks in cell order, the first (cells mod threads) one cell longer.
TEST(CellBlock, SplitsContiguouslyWithTheRemainderFirst) {
    struct Case { int cells, threads; std::vector<CellBlock> blocks; };
    const Case cases[] = {
        {1029, 4, {{0, 258}, {258, 257}, {515, 257}, {772, 257}}},
        {343, 15, {{0, 23}, {23, 23}, {46, 23}, {69, 23}, {92, 23}, {115, 23}, {138, 23}, {161, 23},
                   {184, 23}, {207, 23}, {230, 23}, {253, 23}, {276, 23}, {299, 22}, {321, 22}}},
        {2, 3, {{0, 1}, {1, 1}, {2, 0}}},
    };
    for (const Case& c : cases)
        for (int t = 0; t < c.threads; ++t) {
            const CellBlock block = cell_block(c.cells, c.threads, t);
            EXPECT_EQ(block.begin, c.blocks[t].begin) << c.cells << " cells, thread " << t;
            EXPECT_EQ(block.count, c.blocks[t].count) << c.cells << " cells, thread " << t;
        }
}

TEST(CellBlock, EveryCellVisitedOnce) {
    std::vector<int> visits(1029, 0);
    for_each_cell_in_parallel(1029, [&](int cell) { ++visits[cell]; });
    for (int v : visits) EXPECT_EQ(v, 1);
}

TEST(ParallelCells, AnExceptionInAWorkerIsRethrownOnTheCallerAfterTheJoin) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(4); // blocks of 1029 cells: [0, 258), [258, 515), [515, 772), [772, 1029)
    std::vector<int> visits(1029, 0);
    bool first_in_thread_order = false;
    try {
        for_each_cell_in_parallel(1029, [&](int cell) {
            if (cell == 900) throw std::runtime_error("thread 3");
            if (cell == 300) throw std::bad_alloc();
            ++visits[cell];
        });
    } catch (const std::bad_alloc&) {
        first_in_thread_order = true;
    } catch (...) {
    }
    omp_set_num_threads(saved);
    EXPECT_TRUE(first_in_thread_order);
    // A failing thread stops at its cell; the others finish their blocks.
    for (int cell = 0; cell < 1029; ++cell) {
        const bool skipped = (cell >= 300 && cell < 515) || cell >= 900;
        EXPECT_EQ(visits[cell], skipped ? 0 : 1) << cell;
    }
}

TEST(ParallelCellsDeathTest, AllocationsThatFailUnderAnAddressSpaceLimitReachTheCaller) {
    if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "not under AddressSanitizer";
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
