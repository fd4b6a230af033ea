// Maps a per-cell function over the cells of one stage in one fork-join
// region. Each thread takes one contiguous block in cell order, the first
// (cells mod threads) threads one cell more; the cell function owns its scratch.
#pragma once

#include <omp.h>

#include <exception>
#include <vector>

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

// An exception leaving a worker thread would terminate the program without a
// word, so each thread catches its own (out of memory, most likely), stops its
// block and keeps it in its own slot; after the join the first one in thread
// order is rethrown on the calling thread.
template <typename CellFunction>
void for_each_cell_in_parallel(int cells, CellFunction&& solve_cell) {
    std::vector<std::exception_ptr> failures(omp_get_max_threads()); // the team is never larger
#pragma omp parallel
    {
        const int thread = omp_get_thread_num();
        try {
            const CellBlock block = cell_block(cells, omp_get_num_threads(), thread);
            for (int cell = block.begin; cell < block.begin + block.count; ++cell) solve_cell(cell);
        } catch (...) {
            failures[thread] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}
