#include "program_base/process_setup.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::_Exit(1); // nowhere to say so
    }
    std::signal(SIGXFSZ, SIG_IGN);
    // One heap for every thread: each further thread that allocates would otherwise map a heap
    // of its own (64 MiB of address space) where the limit lets it, so what a run maps would
    // depend on the address-space limit it is checked against.
    ::mallopt(M_ARENA_MAX, 1);
}
