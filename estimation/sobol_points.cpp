#include "estimation/sobol_points.h"

#include <boost/random/sobol.hpp>
#include <cmath>

std::vector<std::vector<double>> sobol_points(const std::vector<FreeParameter>& free, int count) {
    const std::size_t dimension = free.size();
    // Boost's engine begins after the sequence's origin (a corner of the box): its first
    // point is the middle of the box.
    boost::random::sobol engine(dimension);
    std::vector<std::vector<double>> points;
    for (int i = 0; i < count; ++i) {
        std::vector<double> point(dimension);
        for (std::size_t j = 0; j < dimension; ++j) {
            // The engine's 64-bit integer as a share of 2^64.
            const double unit = std::ldexp(static_cast<double>(engine()), -64);
            point[j] = free[j].lower + unit * (free[j].upper - free[j].lower);
        }
        points.push_back(point);
    }
    return points;
}
