// Parameter sets a little away from a given one, for the tests that show that
// every parameter reaches the model and that reading a file changes what it says.
#pragma once

#include "model/parameter_table.h"

// p with every element of field f moved a little within its range: a number
// times 0.99 (0 becomes 0.01), an integer one down (or up at the lowest), a
// capital amount one grid step down (or up).
Parameters nudged(const Parameters& p, const ParameterField& f);
// p with every field nudged.
Parameters all_nudged(const Parameters& p);
