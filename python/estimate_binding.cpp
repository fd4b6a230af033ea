#include "python/estimate_binding.h"

#include <pybind11/stl.h>

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "estimation/estimate_program.h"
#include "program_base/model_stages.h"
#include "python/drawing_turns.h"
#include "python/interruptible_stages.h"
#include "python/model_call.h"

namespace py = pybind11;

namespace {

constexpr char PROGRAM_PREFIX[] = "household_estimate: ";

// Standard error's lines while the estimation runs: each complete line handed
// to the call (or written where standard error went before), and the last of
// the program's own (a failure's) kept without the program's name.
class LineCapture : public std::streambuf {
public:
    LineCapture(ModelCall& call, bool forward, std::streambuf* previous)
        : call_(call), forward_(forward), previous_(previous) {}
    std::string last_line() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        std::string line;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ch != '\n') {
                pending_ += traits_type::to_char_type(ch);
                return ch;
            }
            line.swap(pending_);
            if (line.rfind(PROGRAM_PREFIX, 0) == 0) last_ = line.substr(sizeof PROGRAM_PREFIX - 1);
        }
        if (forward_) call_.tell(line);
        else if (previous_ != nullptr) {
            previous_->sputn(line.data(), static_cast<std::streamsize>(line.size()));
            previous_->sputc('\n');
            previous_->pubsync();
        }
        return ch;
    }

private:
    ModelCall& call_;
    bool forward_;
    std::streambuf* previous_;
    std::mutex mutex_;
    std::string pending_, last_;
};

// One estimation at a time in a process: its lines are standard error's.
std::mutex estimation_mutex;

// The program's status and its last line of its own on standard error.
py::tuple estimate(const std::vector<std::string>& arguments, const py::object& on_line) {
    std::unique_lock<std::mutex> one_at_a_time(estimation_mutex, std::try_to_lock);
    if (!one_at_a_time.owns_lock()) throw py::value_error("another estimation is running in this process");
    ModelCall call(on_line);
    const ModelStages stages = interruptible_stages(taking_turns_at_draws(model_stages()), [&call] { call.check(); });
    std::streambuf* previous = std::cerr.rdbuf();
    LineCapture capture(call, !on_line.is_none(), previous);
    int status = 1;
    std::cerr.rdbuf(&capture);
    const auto restore = [&] {
        std::cerr.rdbuf(previous);
        std::cerr.clear();
    };
    try {
        // The program picks its team (--threads, the file's, else the runtime's default,
        // which this thread knows: the model's thread runs a team of what it is given)
        // and judges the memory of its own population.
        call.run(team_size(0), 0, [&] { status = run_estimate_program(arguments, stages); });
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return py::make_tuple(status, capture.last_line());
}

} // namespace

void bind_estimate(py::module_& m) { m.def("_estimate", &estimate, py::arg("arguments"), py::arg("progress")); }
