// For tests that need an allocation to fail for real: lowers this process's
// address-space limit to what it maps now plus some headroom.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

// AddressSanitizer maps terabytes of shadow memory and aborts on a failed
// allocation instead of throwing, so these tests do not run under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SPACE_LIMITS_WORK = false;
#else
constexpr bool ADDRESS_SPACE_LIMITS_WORK = true;
#endif

inline void limit_address_space_to_current_plus(std::size_t headroom) {
    std::size_t mapped_pages = 0;
    std::ifstream("/proc/self/statm") >> mapped_pages;
    const rlim_t limit = mapped_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit address_space{limit, limit};
    ::setrlimit(RLIMIT_AS, &address_space);
}
