// The choices that change a model run besides its subsidy.
#pragma once

#include "model/economic_switches.h"

struct RunSettings {
    OwnerCapital owner_capital = OwnerCapital::business_minus_own;
    double damping = 1.0; // 1: the prices in force are the raw update itself
    int max_iterations = 1000;
};
