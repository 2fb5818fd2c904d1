// The signal clean-up on Windows: a console's Ctrl-C, Ctrl-Break or closing ends the program
// through the console's handler, which removes the unfinished files first.
#include <windows.h>

#include "Unfinished.h"
#include "filewriter/WholeFile.h"

namespace floorlock::filewriter {

namespace {

BOOL WINAPI onConsoleEvent(DWORD) {
    for (std::size_t slot = 0; slot < detail::kSlots; ++slot) {
        if (const char* path = detail::unfinishedPath(slot)) {
            DeleteFileA(path);
        }
    }
    return FALSE;  // and the process ends as it would have
}

}  // namespace

void removeUnfinishedFilesOnSignal() {
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

namespace detail {

// The console's handler runs on a thread of its own and reads a slot only once it is marked in
// use, after its path is written: nothing needs holding here.
SignalsHeld::SignalsHeld() : saved_{} {}

SignalsHeld::~SignalsHeld() = default;

long processId() {
    return static_cast<long>(GetCurrentProcessId());
}

}  // namespace detail

}  // namespace floorlock::filewriter
