// The number of members of an aggregate, for the tests that hold a record to the
// list of its fields: a member added without its row or its comparison fails them.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace member_counting {

// A value that converts to any member's type (a whole std::array or record among
// them, but never a C array, which brace elision fills element by element).
struct AnyMember {
    template <typename T>
    operator T() const; // only named in unevaluated braces
};
template <typename T, typename Indices, typename = void>
struct TakesInitialisers : std::false_type {};
template <typename T, std::size_t... I>
struct TakesInitialisers<T, std::index_sequence<I...>, std::void_t<decltype(T{(void(I), AnyMember{})...})>>
    : std::true_type {};

} // namespace member_counting

// The most initialisers T takes: its members, a C-array member counting as its elements.
template <typename T, std::size_t N = 1>
constexpr std::size_t member_count() {
    if constexpr (member_counting::TakesInitialisers<T, std::make_index_sequence<N>>::value)
        return member_count<T, N + 1>();
    else
        return N - 1;
}
