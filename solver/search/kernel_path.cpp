/*
 * Combines a build-time and a run-time check for AVX2.
 */
#include "solver/search/kernel_path.h"

bool kernel_path_available(KernelPath path) {
    if (path == KernelPath::portable) return true;
#if HOUSEHOLD_HAS_AVX2_PATH
    // Fills the CPU feature data the next call reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
