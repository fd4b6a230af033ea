#include <gtest/gtest.h>

#include <vector>

#include "solver/parallel_cells.h"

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
