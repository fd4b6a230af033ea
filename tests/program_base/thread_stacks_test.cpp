/*
 * Checks the stack sizes of the threads that do the work: what the environment asks OpenMP for,
 * when such a size is refused, and what a thread started for one piece of work gets. Sizes are
 * measured from inside the running threads, not taken from what was requested. The environment
 * cases each need their own process, because the runtime reads its variables once, at start.
 */
#include "program_base/thread_stacks.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

std::size_t own_stack_bytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    // Asks about the running thread itself; 0 stands for a size that could not be read.
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return 0;
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
    return bytes;
}

// The stack OpenMP's workers get in this process, as its runtime read the environment at start.
std::size_t worker_stack_bytes() {
    std::size_t bytes = 0;
#pragma omp parallel num_threads(2)
    {
        // Thread 0 is the caller, whose stack OpenMP did not create, so thread 1 is measured. It
        // alone writes bytes, and the barrier ending the region makes the value visible. Should
        // the region get a single thread, 0 is returned.
        if (omp_get_thread_num() == 1) bytes = own_stack_bytes();
    }
    return bytes;
}

// What a thread gets when no size is asked for, and so the expected size when the environment
// names none.
std::size_t default_stack_bytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    ::pthread_getattr_default_np(&attributes);
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
    return bytes;
}

// Each case in a fresh process, whose OpenMP runtime reads the variables as it starts: the
// program's reading of them must be the runtime's own.
TEST(ThreadStacksDeathTest, TheEnvironmentIsReadAsTheOpenMPRuntimeReadsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-executed, so the runtime starts anew
    struct Case {
        const char *omp, *gomp;
    };
    // No expected sizes are listed, because the runtime itself is the judge. The last rows set
    // both variables, or only the second, to test which one counts.
    const Case cases[] = {
        {nullptr, nullptr}, {"16K", nullptr},     {" 16k ", nullptr}, {"+16K", nullptr}, {"16 K", nullptr},
        {"20", nullptr},    {"1048576B", nullptr}, {"1M", nullptr},    {"1g", nullptr},
        {"16KB", nullptr},  {"-16K", nullptr},    {"abc", nullptr},   {"99999999999G", nullptr},
        {"0", nullptr},     {"8", nullptr},       {nullptr, "100"},   {"abc", "100"},     {"64K", "100"},
    };
    for (const Case& c : cases) {
        // A null value removes the variable, which is not the same as setting it to an empty text.
        const auto set = [](const char* name, const char* value) {
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        };
        set("OMP_STACKSIZE", c.omp);
        set("GOMP_STACKSIZE", c.gomp);
        // The variables must be set before this point, since the re-executed child inherits them
        // and its runtime reads them while loading.
        EXPECT_EXIT(
            {
                const std::size_t named = stack_named_by_environment(std::getenv("OMP_STACKSIZE"), std::getenv("GOMP_STACKSIZE"));
                const std::size_t expected = named != 0 ? named : default_stack_bytes();
                const std::size_t actual = worker_stack_bytes();
                std::fprintf(stderr, "read %zu, the runtime gave %zu\n", expected, actual);
                std::_Exit(actual == expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (c.omp ? c.omp : "unset") << " / " << (c.gomp ? c.gomp : "unset");
    }
    ::unsetenv("OMP_STACKSIZE");
    ::unsetenv("GOMP_STACKSIZE");
}

TEST(ThreadStacks, ASmallStackNamedByTheEnvironmentIsRefusedOursNever) {
    struct Case {
        ThreadStacks stacks;
        bool refused;
    };
    // One byte below the limit is refused and the limit itself accepted. The flag says whether the
    // size came from the environment.
    const Case cases[] = {
        {{0, SMALLEST_WORKER_STACK_BYTES - 1, true}, true},
        {{0, SMALLEST_WORKER_STACK_BYTES, true}, false},
        {{0, WORKER_STACK_BYTES, false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(!worker_stack_problem(c.stacks).empty(), c.refused) << c.stacks.worker;
    EXPECT_EQ(worker_stack_problem({0, 16384, true}),
              "OMP_STACKSIZE (or GOMP_STACKSIZE) gives the solver's threads stacks of 16384 bytes; they need at least "
              "131072 bytes (128 KiB): set it to 128K or more, or unset it");
}

TEST(ThreadStacks, WorkRunsOnAThreadWithTheStackAskedForAndItsFailurePassesThrough) {
    for (const std::size_t bytes : {std::size_t(256) << 10, MODEL_THREAD_STACK_BYTES}) {
        const pthread_t caller = ::pthread_self();
        std::size_t seen = 0;
        bool other_thread = false;
        // The lambda writes to the caller's locals, which works because run_on_thread returns its
        // result, and so only after the work has finished.
        EXPECT_EQ(run_on_thread(bytes, [&] {
                      seen = own_stack_bytes();
                      other_thread = !::pthread_equal(caller, ::pthread_self());
                      return 7;
                  }),
                  7);
        EXPECT_TRUE(other_thread);
        // At least, not exactly, since the system may round a stack size up.
        EXPECT_GE(seen, bytes);
    }
    // An exception that escapes a thread's own function ends the process, so it has to be carried
    // over to the caller. The lambda spells out int because a body that only throws would be
    // deduced as void.
    EXPECT_THROW(run_on_thread(1 << 20, []() -> int { throw std::runtime_error("fails"); }), std::runtime_error);
}

} // namespace
