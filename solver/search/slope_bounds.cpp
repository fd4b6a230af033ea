// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/search/slope_bounds.h"

#include <algorithm>
#include <cmath>

namespace {

typedef double WindowLanes __attribute__((vector_size(SLOPE_WINDOW * sizeof(double))));
typedef double HalfLanes __attribute__((vector_size(SLOPE_WINDOW / 2 * sizeof(double))));
typedef double PairLanes __attribute__((vector_size(2 * sizeof(double))));
static_assert(SLOPE_WINDOW == 8, "the window's max halves eight lanes");

// 1/d for the distances d = 1..SLOPE_ROOM - 1.
struct InverseDistances {
    alignas(64) double of[SLOPE_ROOM];
};
constexpr InverseDistances make_inverse_distances() {
    InverseDistances inv{};
    for (int d = 1; d < SLOPE_ROOM; ++d) inv.of[d] = 1.0 / d;
    return inv;
}
constexpr InverseDistances INVERSE = make_inverse_distances();

// The rise per step from x[j] to x[i], as every bound forms it.
inline double rise_between(const SlopeValues& v, int j, int i) { return (v.x[i] - v.x[j]) * INVERSE.of[i - j]; }

} // namespace

// The rises of one window in lanes: eight with AVX-512, two fours with AVX2,
// SSE2 pairs otherwise. Its max is exact and no NaN reaches it (x[j] is
// finite, the others finite or -infinity), so the order of the max does not matter.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void steepest_rises(const SlopeValues& v, double rise[CAP]) {
    WindowLanes inverse;
    __builtin_memcpy(&inverse, INVERSE.of + 1, sizeof inverse);
    // The window's rises and their max.
    const auto window_max = [&](int j) {
        WindowLanes window;
        __builtin_memcpy(&window, v.x + j + 1, sizeof window);
        const WindowLanes rises = (window - v.x[j]) * inverse;
        const HalfLanes low = __builtin_shufflevector(rises, rises, 0, 1, 2, 3);
        const HalfLanes high = __builtin_shufflevector(rises, rises, 4, 5, 6, 7);
        const HalfLanes half = low > high ? low : high;
        const PairLanes first = __builtin_shufflevector(half, half, 0, 1);
        const PairLanes second = __builtin_shufflevector(half, half, 2, 3);
        const PairLanes pair = first > second ? first : second;
        return std::max(pair[0], pair[1]);
    };
    bool all_finite = true;
    for (int j = 0; j < CAP; ++j) all_finite &= v.x[j] != -INFINITY;
    rise[CAP - 1] = -INFINITY;
    if (all_finite) {
        // Every index may win: the pivot is the window's last index.
        for (int j = CAP - 2; j >= 0; --j) rise[j] = std::max(window_max(j), rise[std::min(j + SLOPE_WINDOW, CAP - 1)]);
        return;
    }
    int next_finite = v.x[CAP - 1] == -INFINITY ? -1 : CAP - 1; // the first finite index after j
    for (int j = CAP - 2; j >= 0; --j) {
        rise[j] = -INFINITY;
        if (v.x[j] == -INFINITY) continue;
        // The pivot: the window's last finite index, or the first past the window.
        int pivot = std::min(j + SLOPE_WINDOW, CAP - 1);
        while (pivot > j && v.x[pivot] == -INFINITY) --pivot;
        double best = -INFINITY;
        if (pivot > j) {
            best = window_max(j);
        } else if (next_finite >= 0) {
            pivot = next_finite;
            best = rise_between(v, j, pivot);
        }
        if (pivot > j) rise[j] = std::max(best, rise[pivot]);
        next_finite = j;
    }
}
