#pragma once

#include <filesystem>

#if !defined(_WIN32)
#include <signal.h>
#endif

// The one unfinished file the program may have at a time (the new copy of a file it is
// replacing), removed when a signal ends the program (Ctrl-C, a termination signal, a closed
// terminal), so that no interrupted run leaves it behind. The handler makes calls a signal
// handler may make only: its path is prepared before the file is made.
namespace floorlock::hostprogram {

// Installs the handlers; main() does, once. A signal the program was started with ignored
// (nohup, a shell's background job) stays ignored.
void removeUnfinishedFileOnSignal();

// The signals the handlers take, held back while a file is made and named here, so that none
// arrives between the two.
class SignalsHeld {
public:
    SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

private:
#if !defined(_WIN32)
    sigset_t saved_;  // the thread's signal mask as it was
#endif
};

// The unfinished file a signal removes, from construction until destruction or done().
class UnfinishedFile {
public:
    // Throws std::length_error for a path too long to prepare.
    explicit UnfinishedFile(const std::filesystem::path& path);
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;
    ~UnfinishedFile();

    // It is renamed or removed: a signal leaves its name alone from now on.
    void done() noexcept;

private:
    bool active_ = true;
};

}  // namespace floorlock::hostprogram
