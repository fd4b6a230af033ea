/*
 * Builds the default subsidies by repeated addition, keeping its rounding.
 */
#include "app/run_options.h"

std::vector<double> default_subsidies() {
    std::vector<double> subsidies;
    for (double x = 0.7; 1.0 >= x; x = x + 0.1) subsidies.push_back(x);
    return subsidies;
}
