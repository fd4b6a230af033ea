// Maps a per-cell function over the cells of one stage in one fork-join
// region. Each cell writes only its own slice of the solution and reads only
// what earlier regions finished, so the results cannot depend on which thread
// solves which cell: the cells are handed out one at a time, which keeps the
// threads busy although cells differ much in their cost.
#pragma once

#include <omp.h>

template <typename CellFunction>
void for_each_cell_in_parallel(int cells, CellFunction&& solve_cell) {
#pragma omp parallel for schedule(dynamic, 1)
    for (int cell = 0; cell < cells; ++cell) solve_cell(cell);
}
