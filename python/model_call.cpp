/*
 * Runs a piece of work on a new thread while the calling Python thread serves it. run checks the
 * limits, starts model_thread and stays in wait_for until the job is done. Progress lines pass
 * through one slot, line_, guarded by mutex_: hand_over fills it and blocks, and wait_for empties
 * it after calling Python. A Python exception sets stop_, which the work notices at its next
 * check.
 */
#include "python/model_call.h"

#include <omp.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "program_base/address_space.h"
#include "program_base/thread_stacks.h"

namespace py = pybind11;

namespace {

// How long the caller's thread waits at most before it looks at Python's signals
// again: a signal that another thread caught wakes nothing.
constexpr auto SIGNAL_LOOK = std::chrono::milliseconds(20);

// The worker stack becomes the process's default thread stack only while calls
// run (OpenMP starts each call's workers with it); the caller's own default comes back after.
class WorkerStackWhileCalls {
public:
    explicit WorkerStackWhileCalls(const ThreadStacks& stacks) {
        std::lock_guard<std::mutex> lock(mutex());
        // Calls may overlap on several threads. The first one in saves the default and the last
        // one out restores it, so the worker stack set by the first serves them all.
        if (active()++ == 0) {
            saved_ = ::pthread_getattr_default_np(&previous()) == 0;
            set_worker_stack(stacks);
        }
    }
    ~WorkerStackWhileCalls() {
        std::lock_guard<std::mutex> lock(mutex());
        // If the default could not be read there is nothing valid to put back.
        if (--active() == 0 && saved_) {
            ::pthread_setattr_default_np(&previous());
            ::pthread_attr_destroy(&previous());
        }
    }
    WorkerStackWhileCalls(const WorkerStackWhileCalls&) = delete;
    WorkerStackWhileCalls& operator=(const WorkerStackWhileCalls&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& active() {
        static int n = 0;
        return n;
    }
    static pthread_attr_t& previous() {
        static pthread_attr_t attributes;
        return attributes;
    }
    static inline bool saved_ = false;
};

// Lives on the stack of run, which therefore must not return before the thread has ended. done is
// guarded by the mutex; failure is written before done is set and read after the join.
struct ThreadJob {
    const std::function<void()>* work;
    int threads;
    std::exception_ptr failure;
    std::mutex* mutex;
    std::condition_variable* changed;
    bool done = false;
};

// Python's signals are the caller's thread's to handle: the model thread and
// the workers it starts block them, so that a Ctrl-C never lands on them.
void block_signals() {
    sigset_t signals;
    ::sigfillset(&signals);
    // These signals report a fault in the thread itself and must reach it, so they stay unblocked.
    // Threads started later inherit the mask.
    for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) ::sigdelset(&signals, synchronous);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void* model_thread(void* argument) {
    ThreadJob& job = *static_cast<ThreadJob*>(argument);
    block_signals();
    omp_set_num_threads(job.threads); // this thread's team only
    try {
        (*job.work)();
    } catch (...) {
        // An exception must not leave a thread's start function, as that would end the process. It
        // is kept here for run to rethrow on the caller's thread.
        job.failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(*job.mutex);
    job.done = true;
    job.changed->notify_all();
    return nullptr;
}

} // namespace

int team_size(int threads) {
    int wanted = threads > 0 ? threads : std::min(omp_get_max_threads(), MAX_THREADS);
    // The runtime's limit also bounds an explicit request: 12 threads under a limit of 8 give 8.
    // The result is at least 1.
    return std::max(1, std::min(wanted, omp_get_thread_limit()));
}

void ModelCall::hand_over(const std::string& line, bool check_after) {
    // After a stop the callable is no longer used, so the work need not wait for the other thread.
    if (stop_.load()) {
        if (check_after) throw RunInterrupted{};
        return;
    }
    if (on_line_.is_none()) {
        if (check_after) check();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    line_ = line;
    line_waiting_ = true;
    changed_.notify_all();
    // Waiting until the slot is empty keeps the lines in order and lets an exception from the
    // callable be seen by the check that follows.
    changed_.wait(lock, [&] { return !line_waiting_; });
    lock.unlock();
    if (check_after) check();
}

void ModelCall::say(const std::string& line) { hand_over(line, true); }
void ModelCall::tell(const std::string& line) { hand_over(line, false); }

void ModelCall::wait_for(bool& done) {
    std::optional<py::error_already_set> raised; // the first thing Python raised
    const auto stop_with = [&](py::error_already_set& error) {
        if (!raised) raised.emplace(std::move(error));
        stop_.store(true);
    };
    {
        // The GIL is given up before the mutex is taken, so other Python threads can run during
        // the wait.
        py::gil_scoped_release released;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done) {
            changed_.wait_for(lock, SIGNAL_LOOK, [&] { return done || line_waiting_; });
            if (line_waiting_) {
                const std::string line = line_;
                // Python code may run for long or switch threads, so the mutex is not held while
                // the GIL is awaited or the callable runs.
                lock.unlock();
                {
                    py::gil_scoped_acquire held;
                    if (!stop_.load()) {
                        try {
                            on_line_(line);
                        } catch (py::error_already_set& error) {
                            stop_with(error);
                        }
                    }
                }
                lock.lock();
                // Cleared even if the callable raised or was skipped, or the work would wait
                // forever. stop_ is set before this, so the woken work sees it.
                line_waiting_ = false;
                changed_.notify_all();
            }
            lock.unlock();
            {
                py::gil_scoped_acquire held;
                // Python runs its signal handlers here, and only on its main thread. A handler
                // that raises, as for Ctrl-C, gives a nonzero result.
                if (PyErr_CheckSignals() != 0) {
                    py::error_already_set error;
                    stop_with(error);
                }
            }
            lock.lock();
        }
    }
    // Thrown only after the loop has seen done and the GIL is held again. Later exceptions were
    // dropped in favour of the first.
    if (raised) throw *raised;
}

void ModelCall::run(int threads, int people, const std::function<void()>& work) {
    const ThreadStacks stacks = thread_stacks(threads);
    std::string problem = worker_stack_problem(stacks);
    if (!problem.empty()) throw std::runtime_error(problem);
    problem = address_space_problem(address_space_need(threads, stacks, people, false), address_space_limit());
    if (problem.empty()) problem = process_limit_problem(threads, process_limit(), ::geteuid() != 0);
    if (!problem.empty()) throw std::runtime_error(problem);

    // Must come before the thread starts, since OpenMP creates the workers from inside it, and
    // lasts until after the join.
    const WorkerStackWhileCalls worker_stack(stacks);
    ThreadJob job{&work, threads, nullptr, &mutex_, &changed_};
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    int error = ::pthread_attr_setstacksize(&attributes, stacks.model);
    pthread_t thread;
    if (error == 0) error = ::pthread_create(&thread, &attributes, model_thread, &job);
    ::pthread_attr_destroy(&attributes);
    // The pthread functions return their error code and do not set errno.
    if (error != 0) throw std::runtime_error(std::string("cannot start the model's thread: ") + std::strerror(error));
    try {
        wait_for(job.done);
    } catch (...) {
        ::pthread_join(thread, nullptr); // wait_for returns only once the work has ended
        throw;
    }
    ::pthread_join(thread, nullptr);
    // Reached only if Python raised nothing, so the RunInterrupted that follows a stop does not
    // hide the Python exception behind it.
    if (job.failure) std::rethrow_exception(job.failure);
}
