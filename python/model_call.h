// The model's work called from Python: on a thread of its own with the model's
// stack and its own OpenMP team, the GIL released while it runs, and the
// caller's thread (which Python's signals reach) waiting for it. The caller's
// thread hands each progress line to a Python callable and lets Python handle
// its signals; a KeyboardInterrupt there, or anything the callable raises,
// stops the work where it next asks (ModelCall::check), and is raised once the
// work has ended.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

// What the work throws when the caller asked it to stop.
struct RunInterrupted {};

class ModelCall {
public:
    explicit ModelCall(pybind11::object on_line) : on_line_(std::move(on_line)) {}
    ModelCall(const ModelCall&) = delete;
    ModelCall& operator=(const ModelCall&) = delete;

    // On the work's side: throws RunInterrupted once the caller has asked it to stop.
    void check() const {
        if (stop_.load()) throw RunInterrupted{};
    }
    const std::atomic<bool>& stop() const { return stop_; }
    // Hands a line to the caller's callable and waits until it has returned (at
    // once without one); then checks. A line after the stop is not handed over.
    void say(const std::string& line);
    // The same without the check, for a caller that must not throw (a stream buffer).
    void tell(const std::string& line);

    // On the caller's side (with the GIL): starts work on the model thread for a
    // team of `threads`, whose runs simulate `people` per generation (0: the work
    // judges its own memory), and waits for it as above. Raises what Python raised
    // while it ran, else rethrows what the work threw.
    void run(int threads, int people, const std::function<void()>& work);

private:
    void wait_for(bool& done);
    void hand_over(const std::string& line, bool check_after);

    pybind11::object on_line_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool line_waiting_ = false;
    std::string line_;
};

// The team a call runs: threads if given (> 0), else the OpenMP runtime's
// default, at most MAX_THREADS and within the runtime's limit.
int team_size(int threads);
