// The signal clean-up on POSIX systems. The handler's calls (unlink, sigaction, raise) go
// straight to the system, not through the seam: a handler may take no lock.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "UnfinishedFile.h"
#include "hostprogram/files/SignalCleanup.h"

namespace floorlock::hostprogram {

namespace {

// Every signal whose default is to end the program, and which is sent to end it.
constexpr std::array<int, 11> kEndingSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                                                SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,
                                                SIGXCPU, SIGVTALRM, SIGPROF};

extern "C" void onSignal(int signal) {
    if (const char* path = detail::unfinishedPathToRemove()) {
        ::unlink(path);
    }
    // Ends the program as the signal would have: it is held until the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void removeUnfinishedFileOnSignal() {
    for (const int signal : kEndingSignals) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = &onSignal;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
    // A write past the file size limit (ulimit -f) fails with EFBIG, which the program reports
    // as the failed write it is, rather than being killed half-way through it.
    struct sigaction sizeLimit {};
    if (::sigaction(SIGXFSZ, nullptr, &sizeLimit) == 0 && sizeLimit.sa_handler == SIG_DFL) {
        sizeLimit.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &sizeLimit, nullptr);
    }
}

namespace detail {

SignalsHeld::SignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "a signal mask fits");
    const sigset_t held = endingSignals();
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &held, &saved);
    std::memcpy(saved_, &saved, sizeof saved);
}

SignalsHeld::~SignalsHeld() {
    sigset_t saved;
    std::memcpy(&saved, saved_, sizeof saved);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace detail

}  // namespace floorlock::hostprogram
