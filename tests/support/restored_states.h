// Puts a stretch of a state array back when it goes out of scope, so that a test
// can plant values in shared solved arrays and leave them as it found them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Puts the states [begin, begin + n) of v back when it goes out of scope.
template <typename T>
struct RestoredStates {
    std::vector<T>& v;
    std::size_t begin;
    std::vector<T> saved;
    RestoredStates(std::vector<T>& states, std::size_t first, std::size_t n)
        : v(states), begin(first), saved(states.begin() + first, states.begin() + first + n) {}
    ~RestoredStates() { std::copy(saved.begin(), saved.end(), v.begin() + begin); }
};
