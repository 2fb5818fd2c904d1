#include "hostprogram/SignalCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace floorlock::hostprogram {

namespace {

// The path, kept where a handler can read it: fixed storage, written only while no handler can
// run (signals held) and marked ready last.
std::array<char, 4096> unfinishedPath{};
std::atomic<bool> unfinishedReady{false};

void removeUnfinished() {
    if (unfinishedReady.load()) {
#if defined(_WIN32)
        DeleteFileA(unfinishedPath.data());
#else
        ::unlink(unfinishedPath.data());
#endif
    }
}

#if defined(_WIN32)
BOOL WINAPI onConsoleEvent(DWORD) {
    removeUnfinished();
    return FALSE;  // and the process ends as it would have
}
#else
constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onSignal(int signal) {
    removeUnfinished();
    // Ends the program as the signal would have: it is held until the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

}  // namespace

void removeUnfinishedFileOnSignal() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
#else
    for (const int signal : kSignals) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = &onSignal;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
#endif
}

SignalsHeld::SignalsHeld() {
#if !defined(_WIN32)
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSignals) {
        sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
#endif
}

SignalsHeld::~SignalsHeld() {
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
}

UnfinishedFile::UnfinishedFile(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.size() >= unfinishedPath.size()) {
        throw std::length_error("its path is too long");
    }
    if (unfinishedReady.load()) {
        throw std::logic_error("one unfinished file at a time");
    }
    std::memcpy(unfinishedPath.data(), text.c_str(), text.size() + 1);
    unfinishedReady = true;
}

UnfinishedFile::~UnfinishedFile() {
    done();
}

void UnfinishedFile::done() noexcept {
    if (active_) {
        unfinishedReady = false;
        active_ = false;
    }
}

}  // namespace floorlock::hostprogram
