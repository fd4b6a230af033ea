// Maps a per-cell function over the cells of one stage in one fork-join
// region. Each thread takes one contiguous block in cell order, the first
// (cells mod threads) threads one cell more; the cell function owns its scratch.
#pragma once

#include <omp.h>

struct CellBlock {
    int begin;
    int count;
};

inline CellBlock cell_block(int cells, int threads, int thread) {
    const int q = cells / threads;
    const int m = cells % threads;
    if (thread < m) return {thread * (q + 1), q + 1};
    return {thread * q + m, q};
}

template <typename CellFunction>
void for_each_cell_in_parallel(int cells, CellFunction&& solve_cell) {
#pragma omp parallel
    {
        const CellBlock block = cell_block(cells, omp_get_num_threads(), omp_get_thread_num());
        for (int cell = block.begin; cell < block.begin + block.count; ++cell) solve_cell(cell);
    }
}
