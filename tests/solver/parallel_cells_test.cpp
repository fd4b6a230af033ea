#include <gtest/gtest.h>

#include <vector>

#include "solver/parallel_cells.h"

TEST(ParallelCells, EveryCellVisitedOnce) {
    const int saved = omp_get_max_threads();
    for (int threads : {1, 2, 7}) {
        omp_set_num_threads(threads);
        std::vector<int> visits(1029, 0);
        for_each_cell_in_parallel(1029, [&](int cell) { ++visits[cell]; });
        for (int v : visits) EXPECT_EQ(v, 1) << threads;
    }
    omp_set_num_threads(saved);
}
