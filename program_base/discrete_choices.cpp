#include "program_base/discrete_choices.h"

#include <algorithm>

static_assert(2 * (AGE + 1) <= 64, "a person's choices fit in one 64-bit code");

std::vector<std::uint64_t> choice_codes(const Population& gen1) {
    std::vector<std::uint64_t> codes;
    codes.reserve(gen1.size());
    for (const PersonRecord& person : gen1) {
        // The +1 takes the -1 of a school or dead period to 0; every value is in -1..2.
        std::uint64_t code = static_cast<std::uint64_t>(person.edu + 1) & 3u;
        for (int t = 0; t < AGE; ++t) code |= (static_cast<std::uint64_t>(person.career[t] + 1) & 3u) << (2 * t + 2);
        codes.push_back(code);
    }
    return codes;
}

long changed_people(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    long changed = 0;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) changed += a[i] != b[i];
    // A person present in one run only has changed.
    return changed + static_cast<long>(std::max(a.size(), b.size()) - common);
}
