// Which build of the search kernels runs: AVX2 where the CPU has it, otherwise
// the portable one. Both return the same bits for every input.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define HOUSEHOLD_HAS_AVX2_PATH 1
#include <immintrin.h>
#else
#define HOUSEHOLD_HAS_AVX2_PATH 0
#endif

enum class KernelPath { portable, avx2 };

// True when the path can run on this machine (AVX2 needs the CPU and an x86 build).
bool kernel_path_available(KernelPath path);
// AVX2 where available, otherwise portable; decided once (inline: every search asks).
inline KernelPath fastest_kernel_path() {
    static const KernelPath path = kernel_path_available(KernelPath::avx2) ? KernelPath::avx2 : KernelPath::portable;
    return path;
}

// A path that is not available runs the portable one.
inline bool runs_avx2(KernelPath path) { return path == KernelPath::avx2 && fastest_kernel_path() == KernelPath::avx2; }
