/*
 * Swaps in a handler that only records the first stop signal, and on destruction restores the
 * earlier handlers and sends that signal to the process.
 */
#include "program_base/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace {

constexpr int STOP_SIGNALS[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t noted = 0; // the first stop signal that came, 0 for none

extern "C" void note_signal(int signal) {
    if (noted == 0) noted = signal;
}

} // namespace

StopSignalsDeferred::StopSignalsDeferred() {
    noted = 0;
    struct sigaction note {};
    note.sa_handler = note_signal;
    // Blocks other signals while the handler runs, so none comes between its test and its store.
    sigfillset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    for (int i = 0; i < 4; ++i) {
        ::sigaction(STOP_SIGNALS[i], nullptr, &earlier_[i]);
        if (earlier_[i].sa_handler != SIG_IGN) ::sigaction(STOP_SIGNALS[i], &note, nullptr);
    }
}

StopSignalsDeferred::~StopSignalsDeferred() {
    for (int i = 0; i < 4; ++i) ::sigaction(STOP_SIGNALS[i], &earlier_[i], nullptr);
    // Read after the handlers are restored, so a signal noted during the restoring still counts.
    const int signal = noted;
    noted = 0;
    if (signal != 0) ::kill(::getpid(), signal);
}
