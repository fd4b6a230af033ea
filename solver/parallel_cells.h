// Maps a per-cell function over the cells of one stage in one fork-join
// region. Each cell writes only its own slice of the solution and reads only
// what earlier regions finished, so the results cannot depend on which thread
// solves which cell: the cells are handed out one at a time, which keeps the
// threads busy although cells differ much in their cost.
#pragma once

#include <omp.h>

#include <exception>
#include <vector>

// An exception leaving a worker thread would terminate the program without a
// word, so each thread catches its own (out of memory, most likely), solves no
// further cell and keeps the exception in its own slot; after the join the
// first one in thread order is rethrown on the calling thread.
template <typename CellFunction>
void for_each_cell_in_parallel(int cells, CellFunction&& solve_cell) {
    std::vector<std::exception_ptr> failures(omp_get_max_threads()); // the team is never larger
#pragma omp parallel
    {
        std::exception_ptr& failure = failures[omp_get_thread_num()];
#pragma omp for schedule(dynamic, 1)
        for (int cell = 0; cell < cells; ++cell) {
            if (failure) continue;
            try {
                solve_cell(cell);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}
