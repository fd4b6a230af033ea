/*
 * Chooses stack sizes for the model's thread and the workers, and runs work on a thread with a
 * given stack. thread_stacks settles the sizes from the environment and the constants,
 * worker_stack_problem judges them, and set_worker_stack makes the worker size the process
 * default, which must happen before the workers start. run_on_thread carries the result or the
 * exception back to its caller.
 */
#include "program_base/thread_stacks.h"

#include <pthread.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>

namespace {

// OpenMP's reading of one variable: leading and trailing blanks, digits, one unit letter.
bool read_stack_size(const char* text, std::size_t& bytes) {
    if (text == nullptr) return false;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // strtoull would accept a minus sign and wrap the number to a huge one.
    if (*text == '-') return false;
    char* end = nullptr;
    // Cleared first, since strtoull sets errno on overflow but never resets it.
    errno = 0;
    const unsigned long long number = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // No unit means K: "512" gives 512 << 10 = 524288 bytes.
    int shift = 10;
    switch (std::tolower(static_cast<unsigned char>(*end))) {
    case 'b': shift = 0; ++end; break;
    case 'k': shift = 10; ++end; break;
    case 'm': shift = 20; ++end; break;
    case 'g': shift = 30; ++end; break;
    default: break;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Refuses leftover text, as in "2MB", where the B remains after the unit, and a number whose
    // shift would overflow.
    if (*end != '\0' || number > (SIZE_MAX >> shift)) return false;
    bytes = static_cast<std::size_t>(number) << shift;
    return true;
}

std::string kibibytes(std::size_t bytes) { return std::to_string(bytes >> 10) + " KiB"; }

} // namespace

std::size_t stack_named_by_environment(const char* omp_stacksize, const char* gomp_stacksize) {
    std::size_t bytes = 0;
    // The second variable is read only when the first is unset or malformed; a first value that is
    // well formed but below the minimum still gives 0.
    if (!read_stack_size(omp_stacksize, bytes) && !read_stack_size(gomp_stacksize, bytes)) return 0;
    return bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN) ? 0 : bytes; // OpenMP says so and keeps the default
}

ThreadStacks thread_stacks(int threads) {
    ThreadStacks stacks;
    // For 8 threads: 8388608 + 8 * 1024 = 8396800 bytes.
    stacks.model = MODEL_THREAD_STACK_BYTES + static_cast<std::size_t>(threads) * TEAM_START_BYTES_PER_THREAD;
    const std::size_t named = stack_named_by_environment(std::getenv("OMP_STACKSIZE"), std::getenv("GOMP_STACKSIZE"));
    stacks.worker_from_environment = named != 0;
    stacks.worker = named != 0 ? named : WORKER_STACK_BYTES;
    return stacks;
}

// The least size, 131072 bytes, is shown as 128 KiB and as the setting 128K. A stack of exactly
// that size passes.
std::string worker_stack_problem(const ThreadStacks& stacks) {
    if (!stacks.worker_from_environment || stacks.worker >= SMALLEST_WORKER_STACK_BYTES) return "";
    return "OMP_STACKSIZE (or GOMP_STACKSIZE) gives the solver's threads stacks of " + std::to_string(stacks.worker) +
           " bytes; they need at least " + std::to_string(SMALLEST_WORKER_STACK_BYTES) + " bytes (" +
           kibibytes(SMALLEST_WORKER_STACK_BYTES) + "): set it to " + std::to_string(SMALLEST_WORKER_STACK_BYTES >> 10) +
           "K or more, or unset it";
}

void set_worker_stack(const ThreadStacks& stacks) {
    if (stacks.worker_from_environment) return;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return;
    ::pthread_attr_setstacksize(&attributes, stacks.worker);
    ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}

namespace {

// Lives on the stack of run_on_thread, which joins the thread before it returns, so the pointers
// stay valid while the work runs.
struct ThreadWork {
    const std::function<int()>* work = nullptr;
    int result = 0;
    std::exception_ptr failure;
};

void* run_work(void* argument) {
    ThreadWork& job = *static_cast<ThreadWork*>(argument);
    try {
        job.result = (*job.work)();
    } catch (...) {
        // An exception must not leave a thread's start function, so it is kept here for the
        // joining thread to rethrow.
        job.failure = std::current_exception();
    }
    return nullptr;
}

} // namespace

int run_on_thread(std::size_t stack_bytes, const std::function<int()>& work) {
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
    ThreadWork job;
    job.work = &work;
    pthread_t thread;
    // Skipped when the size was refused, so error keeps the first failure.
    if (error == 0) error = ::pthread_create(&thread, &attributes, run_work, &job);
    ::pthread_attr_destroy(&attributes);
    if (error != 0) throw ThreadNotStarted{error};
    ::pthread_join(thread, nullptr);
    // Tested before the result, which is still 0 when the work threw.
    if (job.failure) std::rethrow_exception(job.failure);
    return job.result;
}

int run_on_program_thread(const std::function<int()>& work) {
    try {
        return run_on_thread(PROGRAM_THREAD_STACK_BYTES, work);
    } catch (const ThreadNotStarted&) {
        return work();
    }
}
