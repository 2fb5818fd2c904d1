// The signal clean-up on Windows: a console's Ctrl-C, Ctrl-Break or closing ends the program
// through the console handler, which removes the unfinished copy first.
#include <windows.h>

#include <array>
#include <cstring>

#include "UnfinishedFile.h"
#include "hostprogram/files/SignalCleanup.h"

namespace floorlock::hostprogram {

namespace {

BOOL WINAPI onConsoleEvent(DWORD) {
    if (const char* path = detail::unfinishedPathToRemove()) {
        DeleteFileA(path);
    }
    return FALSE;  // and the process ends as it would have
}

}  // namespace

void removeUnfinishedFileOnSignal() {
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

namespace detail {

// No signal arrives between two steps here: the console's handler runs on a thread of its own,
// and reads the path only once it is marked ready.
SignalsHeld::SignalsHeld() : saved_{} {}

SignalsHeld::~SignalsHeld() = default;

}  // namespace detail

}  // namespace floorlock::hostprogram
