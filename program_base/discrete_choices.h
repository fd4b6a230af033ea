// Each simulated person's discrete choices in one number: the education and the
// career of every period of the first generation. The moments are step functions of
// the parameters because they move only when somebody changes one of these, so
// comparing two runs person by person says how many people a parameter step moved.
#pragma once

#include <cstdint>
#include <vector>

#include "model/person_record.h"

// Two bits per choice, the choice plus one (a career of -1 is 0): the education in the
// lowest two bits, period t's career in bits 2t + 2 and 2t + 3; AGE periods fit in 36 bits.
std::vector<std::uint64_t> choice_codes(const Population& gen1);

// The people whose codes differ between two runs of the same population.
long changed_people(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);
