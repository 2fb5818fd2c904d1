/*
 * Keeps up to 32 file steps that are to be undone if the process is interrupted, and undoes them
 * from a signal or console handler. An InterruptUndo holds the index of one entry in a static
 * table: removing and movingBack fill an entry, while release and the destructor free it without
 * undoing anything. Normal code and handler meet in the entry's atomic state, and the handler uses
 * only entries marked kReady. The handlers work only once undoOnInterrupt has been called.
 */
#include "hostprogram/InterruptUndo.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace floorlock::host {

namespace {

// An entry goes from kFree through kFilling to kReady and back. The middle state keeps it from
// being claimed twice, or undone with half a path.
enum State : int { kFree, kFilling, kReady };

// A step to undo, kept where a signal handler can read it: fixed storage, no allocation.
struct Step {
    std::atomic<int> state{kFree};
    std::atomic<long> order{0};
    bool moveBack = false;
    std::array<char, 4096> first{};
    std::array<char, 4096> second{};
};

constexpr std::size_t kSteps = 32;
std::array<Step, kSteps> steps;
std::atomic<long> registered{0};

bool copyPath(std::array<char, 4096>& into, const std::filesystem::path& path) {
    const std::string text = path.string();
    // The terminating zero needs room too, so the longest path kept is 4095 bytes.
    if (text.size() >= into.size()) {
        return false;
    }
    std::memcpy(into.data(), text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// The steps, newest first, with calls a signal handler may make.
void undoInterruptedSteps() {
    std::array<std::size_t, kSteps> ready{};
    std::size_t count = 0;
    for (std::size_t index = 0; index < kSteps; ++index) {
        if (steps[index].state.load() == kReady) {
            ready[count++] = index;
        }
    }
    // A selection sort in place, which needs no allocation: orders 3, 7 and 5 are undone as 7, 5,
    // 3. Results of the file calls are not looked at, so one failure does not hold up the
    // remaining steps.
    for (std::size_t done = 0; done < count; ++done) {
        std::size_t newest = done;
        for (std::size_t other = done + 1; other < count; ++other) {
            if (steps[ready[other]].order.load() > steps[ready[newest]].order.load()) {
                newest = other;
            }
        }
        std::swap(ready[done], ready[newest]);
        const Step& step = steps[ready[done]];
#if defined(_WIN32)
        if (step.moveBack) {
            MoveFileExA(step.first.data(), step.second.data(), MOVEFILE_REPLACE_EXISTING);
        } else {
            DeleteFileA(step.first.data());
        }
#else
        if (step.moveBack) {
            std::rename(step.first.data(), step.second.data());
        } else {
            ::unlink(step.first.data());
        }
#endif
    }
}

namespace {

#if defined(_WIN32)
BOOL WINAPI onConsoleEvent(DWORD) {
    undoInterruptedSteps();
    return FALSE;  // and the process ends as it would have
}
#else
extern "C" void onSignal(int signal) {
    undoInterruptedSteps();
    // With the default action back, raising the signal again ends the process by that signal,
    // which is what its parent then sees.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

// A free step filled in, its index; -1 when none is free or a path is too long to keep, and the
// step then goes undone.
int reserve(const std::filesystem::path& first, const std::filesystem::path& second,
            bool moveBack) {
    for (std::size_t index = 0; index < kSteps; ++index) {
        // Set afresh for each entry, since a failed exchange overwrites it with the state it
        // found.
        int free = kFree;
        if (!steps[index].state.compare_exchange_strong(free, kFilling)) {
            continue;
        }
        Step& step = steps[index];
        step.moveBack = moveBack;
        if (!copyPath(step.first, first) || (moveBack && !copyPath(step.second, second))) {
            step.state = kFree;
            return -1;
        }
        // Paths and order are in place before kReady shows the entry to the handler.
        step.order = ++registered;
        step.state = kReady;
        return static_cast<int>(index);
    }
    return -1;
}

}  // namespace

void undoOnInterrupt() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
#else
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, &onSignal);
    }
#endif
}

InterruptUndo InterruptUndo::removing(const std::filesystem::path& path) {
    return InterruptUndo(reserve(path, {}, false));
}

InterruptUndo InterruptUndo::movingBack(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
    return InterruptUndo(reserve(from, to, true));
}

// The source is left with -1, so its destructor cannot free the entry the new object now holds.
InterruptUndo::InterruptUndo(InterruptUndo&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

InterruptUndo& InterruptUndo::operator=(InterruptUndo&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

InterruptUndo::~InterruptUndo() {
    release();
}

void InterruptUndo::release() noexcept {
    if (slot_ >= 0) {
        steps[static_cast<std::size_t>(slot_)].state = kFree;
        slot_ = -1;
    }
}

}  // namespace floorlock::host
