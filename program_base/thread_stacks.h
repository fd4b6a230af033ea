// The stacks the model runs on. Its deep work runs on a thread of the
// program's own, whose stack is set here and so does not depend on
// `ulimit -s`; the solver's worker threads get a stack set here too, unless
// OMP_STACKSIZE (or GOMP_STACKSIZE) names one, which OpenMP then applies and
// the program only checks against the least its stages need.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The most threads a program runs: a --threads above it is refused, and an
// OMP_NUM_THREADS above it is capped to it.
constexpr int MAX_THREADS = 1024;

// The model thread: eight times what a main thread is usually given, plus the
// per-thread start data OpenMP puts on the stack of the thread that starts a
// team (measured at about 150 bytes a thread). The deepest work measured on it
// needs about 45 KiB.
constexpr std::size_t MODEL_THREAD_STACK_BYTES = std::size_t(8) << 20;
constexpr std::size_t TEAM_START_BYTES_PER_THREAD = 1024;
// A worker thread of the solver stages. The deepest stage measured needs about
// 21 KiB (32 KiB under AddressSanitizer), so a stack named by OMP_STACKSIZE
// must give at least the minimum below.
constexpr std::size_t WORKER_STACK_BYTES = std::size_t(1) << 20;
constexpr std::size_t SMALLEST_WORKER_STACK_BYTES = std::size_t(128) << 10;

// The stack OpenMP gives its worker threads for these values of OMP_STACKSIZE
// and GOMP_STACKSIZE (null: not set), read as OpenMP reads them: a number with
// an optional unit B, K, M or G (K when none), the first valid one of the two;
// 0 when neither names one it can apply (then the thread library's default is used).
std::size_t stack_named_by_environment(const char* omp_stacksize, const char* gomp_stacksize);

struct ThreadStacks {
    std::size_t model = 0;  // the model thread's
    std::size_t worker = 0; // each worker's
    bool worker_from_environment = false;
};
// For a team of `threads`, under this process's environment.
ThreadStacks thread_stacks(int threads);

// Empty, or the line saying that the environment's worker stack is too small.
std::string worker_stack_problem(const ThreadStacks& stacks);

// Makes stacks.worker the default stack of the threads started from now on
// (OpenMP's workers among them), unless the environment names theirs.
void set_worker_stack(const ThreadStacks& stacks);

// The error of starting the model thread (errno).
struct ThreadNotStarted {
    int error;
};

// Runs work on a new thread with a stack of stack_bytes and returns its
// result; an exception it throws is rethrown here.
int run_on_thread(std::size_t stack_bytes, const std::function<int()>& work);

// The program thread, which reads the command line and the input files: the
// reader of the deepest nesting a TOML file may take (256 arrays or tables) was
// measured to need about 512 KiB, and a main thread under a small `ulimit -s`
// (16 KiB, less what the environment takes) cannot even read the command line.
constexpr std::size_t PROGRAM_THREAD_STACK_BYTES = std::size_t(8) << 20;
// A program's whole work on the program thread; on the calling thread when no
// thread can start (ulimit -u), where the checks before the model's threads say
// why none of those can start either.
int run_on_program_thread(const std::function<int()>& work);
