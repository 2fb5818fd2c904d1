#pragma once

#include <filesystem>

// What the one replace (FileReplace.cpp) tells the signal clean-up, and nothing else may: only
// it makes unfinished copies, one at a time, each under a path the file rules have held to the
// system's path limit. The handler makes calls a signal handler may make only: its path is
// prepared before the file is made.
namespace floorlock::hostprogram::detail {

// The signals the handlers take, held back while a file is made and named here, so that none
// arrives between the two; the thread's signal mask as it was afterwards.
class SignalsHeld {
public:
    SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

private:
    alignas(8) unsigned char saved_[128];  // the mask as it was (a sigset_t on POSIX)
};

// The unfinished file a signal removes, from construction until destruction or done().
class UnfinishedFile {
public:
    // Throws std::length_error for a path longer than the system takes.
    explicit UnfinishedFile(const std::filesystem::path& path);
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;
    ~UnfinishedFile();

    // It is renamed or removed: a signal leaves its name alone from now on.
    void done() noexcept;

private:
    bool active_ = true;
};

// The path a signal handler removes, or null; a handler may call it.
const char* unfinishedPathToRemove() noexcept;

}  // namespace floorlock::hostprogram::detail
