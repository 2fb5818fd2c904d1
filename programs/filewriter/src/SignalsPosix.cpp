// The signal clean-up on POSIX systems. The handler's calls (unlink, sigaction, raise) go
// straight to the system: a handler may take no lock and call nothing else.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "Unfinished.h"
#include "filewriter/WholeFile.h"

namespace floorlock::filewriter {

namespace {

// Every signal whose default ends the program and which is sent to end it.
constexpr std::array<int, 11> kEndingSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                                                SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,
                                                SIGXCPU, SIGVTALRM, SIGPROF};

extern "C" void onEndingSignal(int signal) {
    for (std::size_t slot = 0; slot < detail::kSlots; ++slot) {
        if (const char* path = detail::unfinishedPath(slot)) {
            ::unlink(path);
        }
    }
    // Ends the program as the signal would have: it is held until the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
}

}  // namespace

void removeUnfinishedFilesOnSignal() {
    for (const int signal : kEndingSignals) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = &onEndingSignal;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
    // Beyond the file size limit (ulimit -f) a write fails with EFBIG, reported as the failed
    // write it is, instead of ending the program half-way through it.
    struct sigaction sizeLimit {};
    if (::sigaction(SIGXFSZ, nullptr, &sizeLimit) == 0 && sizeLimit.sa_handler == SIG_DFL) {
        sizeLimit.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &sizeLimit, nullptr);
    }
}

namespace detail {

SignalsHeld::SignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "a signal mask fits");
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kEndingSignals) {
        sigaddset(&held, signal);
    }
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &held, &saved);
    std::memcpy(saved_, &saved, sizeof saved);
}

SignalsHeld::~SignalsHeld() {
    sigset_t saved;
    std::memcpy(&saved, saved_, sizeof saved);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

long processId() {
    return static_cast<long>(::getpid());
}

}  // namespace detail

}  // namespace floorlock::filewriter
