#include "simulation/grid_index.h"

#include <cmath>

int nearest_grid_index(double x, double lowest, double step) {
    const double nearest = std::round((x - lowest) / step); // halves away from zero
    // Clamped before the conversion, which gives the same index without
    // converting an out-of-range double; NaN lands on 0.
    if (nearest > static_cast<double>(TOP_GRID_INDEX)) return TOP_GRID_INDEX;
    if (!(nearest >= 0.0)) return 0;
    return static_cast<int>(nearest);
}
