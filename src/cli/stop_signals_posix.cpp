#include "cli/stop_signals.hpp"

#include <pthread.h>
#include <signal.h>

namespace vellora::cli {
namespace {

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

// Blocked in this thread, and so in every thread started after it; the one
// waiting in sigwait takes them.
void catch_stop_signals() {
    const sigset_t set = stop_set();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int wait_for_stop_signal() {
    const sigset_t set = stop_set();
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    return signal;
}

}  // namespace vellora::cli
